// Writes small archives into a folder, one per feature the reader handles:
// every compression method, both encryptions (password "41260375", as the
// fuzz targets use), Zip64 fields, the Unicode path field, data descriptors and
// the last part of a split set. They seed the zip fuzz targets, so mutations
// start from records the reader accepts rather than from bytes it rejects at
// once. Usage: make_zip_seeds FOLDER

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../archive/zip_builder.h"
#include "archive/crc32.h"
#include "archive/zip_aes.h"

using namespace zipbuild;

namespace {

const std::string kPassword = "41260375";
const std::string kText = "The quick brown fox jumps over the lazy dog.\nThe quick brown fox jumps again.\n";

uint32_t Crc(const std::string& s) { return archive::Crc32(0, s.data(), s.size()); }

// Bits packed least significant first, as the legacy methods read them.
class TBitSink {
 public:
  void Put(uint32_t value, int width) {
    for (int i = 0; i < width; ++i) {
      if (used_ == 0) bytes_.push_back('\0');
      if ((value >> i) & 1) bytes_.back() = static_cast<char>(bytes_.back() | (1 << used_));
      used_ = (used_ + 1) % 8;
    }
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
  int used_ = 0;
};

// Shrink: every byte as a 9-bit literal code.
std::string Shrink(const std::string& in) {
  TBitSink bits;
  for (unsigned char c : in) bits.Put(c, 9);
  return bits.Bytes();
}

// Reduce: 256 empty follower sets, then every byte as a plain 8-bit literal
// (the text holds no 0x90, the run marker).
std::string Reduce(const std::string& in) {
  TBitSink bits;
  for (int i = 0; i < 256; ++i) bits.Put(0, 6);
  for (unsigned char c : in) bits.Put(c, 8);
  return bits.Bytes();
}

// Implode without a literal tree: complete length and distance trees of 64
// six-bit codes, then every byte as a 1 bit and the byte.
std::string Implode(const std::string& in) {
  std::string out;
  for (int tree = 0; tree < 2; ++tree) out += std::string("\x03\xF5\xF5\xF5\xF5");
  TBitSink bits;
  for (unsigned char c : in) {
    bits.Put(1, 1);
    bits.Put(c, 8);
  }
  return out + bits.Bytes();
}

// Traditional encryption: a 12-byte header whose last byte is the CRC's high byte.
std::string ZipCrypt(const std::string& plain, uint32_t crc) {
  uint32_t k0 = 0x12345678, k1 = 0x23456789, k2 = 0x34567890;
  const auto update = [&](uint8_t c) {
    k0 = archive::CRCStep(k0, c);
    k1 = (k1 + (k0 & 0xFF)) * 134775813u + 1;
    k2 = archive::CRCStep(k2, static_cast<uint8_t>(k1 >> 24));
  };
  for (char c : kPassword) update(static_cast<uint8_t>(c));
  std::string in = "0123456789A";
  in += static_cast<char>(crc >> 24);
  in += plain;
  std::string out;
  for (char ch : in) {
    const uint32_t t = (k2 | 2) & 0xFFFF;
    const auto p = static_cast<uint8_t>(ch);
    out += static_cast<char>(p ^ static_cast<uint8_t>((t * (t ^ 1)) >> 8));
    update(p);
  }
  return out;
}

// AES: salt, verifier, encrypted data, authentication code.
std::string AesEncrypt(std::string data, int strength) {
  std::string salt(archive::ZipAesSaltLength(strength), '\0');
  for (size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<char>(0x31 + i);
  archive::TAESContext ctx;
  uint8_t verifier[archive::ZIP_AES_VERIFIER_LENGTH];
  archive::ZipAesBegin(strength, reinterpret_cast<const uint8_t*>(kPassword.data()), kPassword.size(),
                       reinterpret_cast<const uint8_t*>(salt.data()), verifier, ctx);
  archive::ZipAesEncrypt(reinterpret_cast<uint8_t*>(data.data()), data.size(), ctx);
  uint8_t code[archive::ZIP_AES_MAC_LENGTH];
  archive::ZipAesEnd(code, ctx);
  return salt + std::string(reinterpret_cast<char*>(verifier), sizeof verifier) + data +
         std::string(reinterpret_cast<char*>(code), sizeof code);
}

std::string AesField(int version, int strength, uint16_t method) {
  return Field(0x9901, U16(static_cast<uint32_t>(version)) + "AE" +
                           std::string(1, static_cast<char>(strength)) + U16(method));
}

struct TItem {
  std::string name = "a.txt";
  uint16_t method = 0, flags = 0;
  uint32_t crc = 0;
  std::string data;  // as stored in the archive
  uint32_t usize = 0;
  std::string local_extra, central_extra;
  bool descriptor = false;  // sizes and CRC after the data
  uint32_t disk = 0;
};

TItem Plain(const std::string& name, uint16_t method, const std::string& data,
            const std::string& text = kText) {
  TItem it;
  it.name = name;
  it.method = method;
  it.crc = Crc(text);
  it.data = data;
  it.usize = static_cast<uint32_t>(text.size());
  return it;
}

// One archive (or the last part of a split set when this_disk > 0); with
// zip64 the sizes and offsets live in Zip64 fields and the Zip64 end records.
std::string Archive(std::vector<TItem> items, bool zip64 = false, uint16_t this_disk = 0) {
  std::string out, central;
  for (TItem& it : items) {
    const auto offset = static_cast<uint32_t>(out.size());
    Local l;
    l.name = it.name;
    l.method = it.method;
    l.flags = static_cast<uint16_t>(it.flags | (it.descriptor ? 8 : 0));
    l.crc = it.descriptor ? 0 : it.crc;
    l.csize = it.descriptor ? 0 : static_cast<uint32_t>(it.data.size());
    l.usize = it.descriptor ? 0 : it.usize;
    l.extra = it.local_extra;
    if (zip64) {
      l.needed = 45;
      l.csize = l.usize = 0xFFFFFFFF;
      l.extra += Field(0x0001, U64(it.usize) + U64(it.data.size()));
    }
    l.data = it.data;
    out += l.Bytes();
    if (it.descriptor)
      out += U32(0x08074B50) + U32(it.crc) + U32(static_cast<uint32_t>(it.data.size())) + U32(it.usize);
    Central c;
    c.name = it.name;
    c.method = it.method;
    c.flags = l.flags;
    c.crc = it.crc;
    c.csize = static_cast<uint32_t>(it.data.size());
    c.usize = it.usize;
    c.offset = offset;
    c.disk = static_cast<uint16_t>(it.disk);
    c.extra = it.central_extra;
    if (zip64) {
      c.needed = 45;
      c.csize = c.usize = c.offset = 0xFFFFFFFF;
      c.disk = 0xFFFF;
      c.extra += Field(0x0001, U64(it.usize) + U64(it.data.size()) + U64(offset) + U32(it.disk));
    }
    central += c.Bytes();
  }
  const auto cd_offset = static_cast<uint32_t>(out.size());
  out += central;
  const auto n = static_cast<uint16_t>(items.size());
  if (zip64) {
    const auto z64 = static_cast<uint64_t>(out.size());
    out += Zip64End(n, central.size(), cd_offset, this_disk);
    out += Locator(z64, this_disk, this_disk + 1u);
    out += End(0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
  } else {
    out += End(this_disk, this_disk, n, n, static_cast<uint32_t>(central.size()), cd_offset, "seed");
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path dir(argv[1]);
  std::filesystem::create_directories(dir);
  const auto write = [&](const std::string& name, const std::string& bytes) {
    std::ofstream(dir / name, std::ios::binary) << bytes;
  };
  const std::string deflated = RawDeflate(kText);
  const uint32_t crc = Crc(kText);

  write("stored.zip", Archive({Plain("a.txt", 0, kText)}));
  write("deflate.zip", Archive({Plain("a.txt", 8, deflated)}));
  write("shrink.zip", Archive({Plain("a.txt", 1, Shrink(kText))}));
  for (uint16_t m = 2; m <= 5; ++m)
    write("reduce" + std::to_string(m - 1) + ".zip", Archive({Plain("a.txt", m, Reduce(kText))}));
  write("implode.zip", Archive({Plain("a.txt", 6, Implode(kText))}));
  {
    TItem a = Plain("a.txt", 8, deflated), b = Plain("sub/b.txt", 0, kText);
    a.descriptor = b.descriptor = true;
    write("data-descriptor.zip", Archive({a, b}));
  }
  {
    TItem s = Plain("a.txt", 0, ZipCrypt(kText, crc)), d = Plain("b.txt", 8, ZipCrypt(deflated, crc));
    s.flags = d.flags = 1;
    write("zipcrypto.zip", Archive({s, d}));
  }
  {
    // AE-1 keeps the CRC, AE-2 sets it to 0; three key strengths.
    std::vector<TItem> items;
    int k = 0;
    for (int strength : {1, 2, 3})
      for (int version : {1, 2}) {
        const bool deflate = (k++ % 2) == 0;
        TItem it =
            Plain("aes" + std::to_string(k) + ".txt", 99, AesEncrypt(deflate ? deflated : kText, strength));
        it.flags = 1;
        if (version == 2) it.crc = 0;
        it.local_extra = it.central_extra = AesField(version, strength, deflate ? 8 : 0);
        items.push_back(it);
      }
    write("aes.zip", Archive(items));
    // One entry alone: mutations of its flags and field reach the first AES entry of a run.
    write("aes-one-ae2.zip", Archive({items[1]}));
    write("aes-one-ae1-deflate.zip", Archive({items[4]}));
  }
  write("zip64.zip", Archive({Plain("a.txt", 8, deflated), Plain("b.txt", 0, kText)}, true));
  {
    TItem it = Plain("x.txt", 0, kText);
    const std::string utf8 = "\xE4\xB8\xAD\xE6\x96\x87/\xE6\x96\x87.txt";
    it.central_extra = it.local_extra = Field(0x7075, std::string(1, '\x01') + U32(Crc(it.name)) + utf8);
    write("unicode-path.zip", Archive({it}));
  }
  {
    // The last part of a two-part split set: one entry on each part.
    TItem first = Plain("a.txt", 0, kText), last = Plain("b.txt", 8, deflated);
    first.disk = 0;
    last.disk = 1;
    write("split-last-part.zip", Archive({first, last}, false, 1));
    write("split-last-part-zip64.zip", Archive({first, last}, true, 1));
    write("split-one-entry-zip64.zip", Archive({last}, true, 1));
  }
  {
    std::vector<TItem> all = {Plain("dir/", 0, "", ""),         Plain("s.txt", 0, kText),
                              Plain("d.txt", 8, deflated),      Plain("u.txt", 1, Shrink(kText)),
                              Plain("r.txt", 3, Reduce(kText)), Plain("i.txt", 6, Implode(kText))};
    write("mixed.zip", Archive(all));
  }
  return 0;
}
