// The build's check of the product name of each launcher configuration it
// embeds: read as the launcher reads it, refused as the launcher refuses
// it, so that a configuration the launcher would not run never ships.
// Built for the build machine from the launcher's and common's own sources.
//   check_product_name <config.xml>...
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "ConfiguredProductName.h"
#include "ProductNameRule.h"

int main(int argc, char** argv) {
  int failures = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream file(argv[i], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)),
                            std::istreambuf_iterator<char>());
    std::string name;
    if (!file || !ConfiguredProductName(bytes.data(), bytes.size(), &name)) {
      std::fprintf(stderr, "error: %s: no launcher configuration\n", argv[i]);
      ++failures;
    } else if (!IsAcceptableProductName(name)) {
      std::fprintf(stderr,
                   "error: %s: the launcher refuses the ProductName \"%s\": it cannot be a "
                   "folder of its own below \"dorvgame\"\n",
                   argv[i], name.c_str());
      ++failures;
    }
  }
  if (argc < 2) std::fprintf(stderr, "usage: check_product_name <config.xml>...\n");
  return failures == 0 && argc >= 2 ? 0 : 1;
}
