// The archive's directory parsers on arbitrary bytes: the end-record search,
// the central and local record readers with their extra fields, and the whole
// directory read with the rebuild from local headers.
#include <cstddef>
#include <cstdint>
#include <string>

#include "archive/zip_obj.h"
#include "archive/zip_reader.h"
#include "rtl/exception.h"
#include "rtl/stream.h"

using namespace archive;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  {
    rtl::TMemoryStream m(bytes);
    TEndCentral end;
    try {
      end.ReadFromStream(m);
      (void)end.TotalEntries();
      (void)end.CentralOffset();
    } catch (const rtl::Exception&) {
    }
  }
  {
    // Every record reader at every signature-looking position.
    for (size_t at = 0; at + 4 <= size && at < 4096; ++at) {
      if (data[at] != 'P' || data[at + 1] != 'K') continue;
      rtl::TMemoryStream m(bytes);
      m.SetPosition(static_cast<int64_t>(at));
      rtl::TStream* s = &m;
      TZipHeaderInfo e;
      e.OEMConvert = static_cast<TOEMConvert>(at % 3);
      if (e.ReadCentralFromStream(s, nullptr)) {
        (void)e.CompressedSize();
        (void)e.RelativeOffset();
        TZipHeaderInfo copy;
        copy.Assign(&e);
      }
      m.SetPosition(static_cast<int64_t>(at));
      if (e.ReadLocalFromStream(m)) (void)e.UncompressedSize();
    }
    TZipHeaderInfo e;
    e.RawCompressedSize = e.RawUncompressedSize = e.RawRelativeOffset = 0xFFFFFFFF;
    e.RawDiskStart = 0xFFFF;
    e.ParseExtraFields(data, size);
  }
  {
    // The component's whole directory read, rebuild included.
    TZipReader r;
    r.DoProcessMessages = false;
    r.IncompleteZipMode = size % 2 == 0 ? izAssumeBad : izAssumeMulti;
    for (TZipSortMode mode : {ByNone, ByName}) {
      rtl::TMemoryStream m(bytes);
      r.SetSortMode(mode);
      try {
        r.ReadCentralDirectory(&m);
        for (int i = 0; i < r.EntryCount(); ++i) (void)r.GetFileName(i);
      } catch (const rtl::Exception&) {
      }
    }
  }
  return 0;
}
