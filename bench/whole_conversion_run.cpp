// The whole conversion (whole_conversion.h) timed without Google Benchmark,
// so it runs on every platform the program is built for:
//   whole_conversion_run --make ROOT SCHEMA   makes the files under ROOT (needs zip)
//   whole_conversion_run ROOT [RUNS]          converts RUNS times (default 5) and
//                                             prints the medians in milliseconds
#include <cstdio>
#include <string>
#include <vector>

#include "whole_conversion.h"

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 3 && args[0] == "--make") {
    if (wholeconv::Make(args[1], args[2]).ready) return 0;
    std::fprintf(stderr, "the template or the backup could not be made (is zip installed?)\n");
    return 1;
  }
  if (args.empty() || args.size() > 2) {
    std::fprintf(stderr, "usage: whole_conversion_run --make ROOT SCHEMA | ROOT [RUNS]\n");
    return 2;
  }
  const wholeconv::Setup files = wholeconv::Paths(args[0]);
  if (!files.ready) {
    std::fprintf(stderr, "no template or backup under %s (make them with --make)\n", args[0].c_str());
    return 1;
  }
  const int runs = args.size() == 2 ? std::stoi(args[1]) : 5;
  rtl::SetProgramFolderOverride(files.program);
  rtl::Application().SetTitle(tool::ApplicationTitleText);
  std::vector<double> total, pick, templ, listing, database, deliver;
  for (int i = 0; i < runs; ++i) {
    const wholeconv::Phases p = wholeconv::RunOnce(files);
    if (!p.ok) {
      std::fprintf(stderr, "the conversion did not end in the success message\n");
      return 1;
    }
    total.push_back(p.total);
    pick.push_back(p.pick);
    templ.push_back(p.templ);
    listing.push_back(p.listing);
    database.push_back(p.database);
    deliver.push_back(p.deliver);
  }
  using wholeconv::Median;
  std::printf(
      "total_ms %.1f pick_ms %.1f template_ms %.1f listing_ms %.1f database_ms %.1f deliver_ms %.1f\n",
      Median(total), Median(pick), Median(templ), Median(listing), Median(database), Median(deliver));
  return 0;
}
