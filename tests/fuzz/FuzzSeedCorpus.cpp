// Writes the seed corpus of every fuzz target into <folder>/<target>/: small
// valid inputs made by the fixtures' writers and by the library's own, and a
// few laid out by hand, so that each fuzz run starts from what the parsers
// really meet. Run it again after a format changes:
//   fuzz_seed_corpus tests/fuzz/corpus
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "DownloadPackageName.h"
#include "EntryCodec.h"
#include "FileLinkConfig.h"
#include "GroupFileList.h"
#include "PackageFormat.h"
#include "PackageImageWriter.h"
#include "ProductReplyBuilder.h"
#include "ResourceGroupConfig.h"
#include "ResourceName.h"
#include "SingleFileList.h"
#include "UpdateRuleFile.h"
#include "UpdateRuleList.h"
#include "VersionConfig.h"

namespace fs = FileSystem;
namespace fx = TestFixtures;

namespace {

std::string g_root;

void Put(const std::string& target, const std::string& name, const std::string& bytes) {
  const std::string folder = g_root + "/" + target;
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
}

std::string Bytes(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

std::string Text(size_t n) {
  static const char* const kWords[] = {"index ", "block ", "entry ", "lzma ", "data "};
  std::string s;
  for (size_t i = 0; s.size() < n; ++i) s += kWords[i * 7 % 5];
  s.resize(n);
  return s;
}

void DecodeEntry() {
  for (int method : {fs::kMethodLzo, fs::kMethodLzma}) {
    for (uint32_t size : {40u, 300u, 1000u}) {
      const std::string content = Text(size);
      std::vector<uint8_t> stored;
      if (fs::EncodeEntry(method, reinterpret_cast<const uint8_t*>(content.data()), size,
                          &stored) != method)
        continue;
      for (int roundTrip : {0, 2}) {
        std::string input{static_cast<char>((method == fs::kMethodLzma ? 1 : 0) | roundTrip),
                          static_cast<char>(size & 0xFF), static_cast<char>(size >> 8)};
        input += Bytes(stored);
        Put("decode_entry", "m" + std::to_string(method) + "-" + std::to_string(size) + "-" +
                                std::to_string(roundTrip),
            input);
      }
    }
  }
}

std::vector<std::pair<std::string, std::string>> Packages() {
  std::vector<std::pair<std::string, std::string>> packages;
  fx::PackageImageWriter one(4);
  one.AddStored("a.txt", 1, "hello");
  one.AddEncoded("b.txt", 2, Text(300), fs::kMethodLzo);
  one.AddEntry("c.bin", 3, fx::UnpackagedRecord("sub/c.bin", 0x20, 0x01D0000012345678ull, 0, "xyz"),
               3, 0, fs::kFlagUnpackaged);
  packages.emplace_back("one-block", one.Bytes());

  fx::PackageImageWriter chained(2);
  chained.AddStored("a", 1, "1");
  chained.AddStored("b", 1, "22");
  chained.AddBlock(3);
  chained.AddStored("c", 1, "333");
  chained.AddEntry("d", 4, "room", 4, 0, fs::kFlagRemoved, 16);
  packages.emplace_back("two-blocks", chained.Bytes());

  fx::PackageImageWriter empty(1);
  packages.emplace_back("empty", empty.Bytes());
  return packages;
}

void PackageIndex() {
  for (const auto& package : Packages()) Put("package_index", package.first, package.second);
}

// A download image carries its length and the CRC-32 of bytes 12 on in its
// header.
std::string AsDownloadImage(std::string image) {
  const uint32_t crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(image.data()) + 12, static_cast<uInt>(image.size() - 12)));
  std::vector<uint8_t> header(12);
  fs::WritePackageHeader(header.data(),
                         fs::PackageHeader{fs::kPackageMagic, crc, static_cast<uint32_t>(image.size())});
  return Bytes(header) + image.substr(12);
}

void DownloadImage() {
  for (const auto& package : Packages())
    Put("download_image", package.first, AsDownloadImage(package.second));
}

void List(int selector, const std::string& name, const std::string& bytes) {
  Put("config_lists", name, std::string(1, static_cast<char>(selector)) + bytes);
}

void ConfigLists() {
  List(0, "filelink", fx::FileLinkConfig({{"a", "b", "c"}, {"d", "e"}, {"f"}}));
  List(1, "version", fx::VersionConfig({{"a", 1}, {"b", 7}}, {{"a", "b"}}));
  fs::SingleFileList single;
  single.files = {fs::HashResourceName("one"), fs::HashResourceName("two")};
  std::vector<uint8_t> out;
  single.Write(&out);
  List(2, "singlefiles", Bytes(out));
  fs::GroupFileList group;
  group.firstFiles = {fs::HashResourceName("maps/1")};
  group.subGroups = {fs::HashResourceName("sounds")};
  group.lastFiles = {fs::HashResourceName("maps/2"), fs::HashResourceName("maps/3")};
  group.Write(&out);
  List(3, "group", Bytes(out));
  fs::UpdateRuleList rules;
  rules.rules = {{1, 2}, {3, 4}};
  rules.Write(&out);
  List(4, "updaterules", Bytes(out));
  fs::UpdateRuleFile rule;
  rule.entries.push_back(fs::UpdateRuleEntry{"maps", {0, 0}, true});
  rule.entries.push_back(fs::UpdateRuleEntry{"", fs::HashResourceName("a.txt"), false});
  rule.Write(&out);
  List(5, "updaterule", Bytes(out));
  single.Write(&out);
  List(6, "records", Bytes(out) + fx::FileLinkConfig({{"x", "y"}}));
}

void ResourceGroup() {
  fs::ResourceGroupConfig config;
  config.settings.deltaPackageCount = 3;
  config.settings.doubleKeyDeltaPackageSpace = true;
  config.groups = {{"maps", true, 3}, {"sounds & music", false, 1}};
  Put("resource_group", "written", config.Write());
  Put("resource_group", "by-hand",
      "<?xml version=\"1.0\"?>\n<ResourceGroups DeltaPackageCount=\" -12\" "
      "KeyDeltaPackageSpace=\"0\" HaveDeltaPackage=\"false\">\n"
      "  <!-- comment --><Group Name=\"a&lt;b\" WholeUpdate=\"true\" UpdateFileCount=\"99999999999\"/>\n"
      "  <Group WholeUpdate=\"true\"/><Other/><Group Name='A'>text</Group>\n"
      "</ResourceGroups>\n");
  Put("resource_group", "duplicate",
      "<ResourceGroups><Group Name=\"Maps\"/><Group Name=\"maps\"/></ResourceGroups>");
}

void Names() {
  const fs::ResourceKey key = fs::HashResourceName("maps/level1.pak");
  Put("names", "full", std::string(1, '\0') + fs::FullPackageName(key, 12));
  Put("names", "delta", std::string(1, '\0') + fs::DeltaPackageName(key, 7, 4294967295u));
  Put("names", "resource", "\x01Maps\\Level1.PAK");
  Put("names", "unpackaged", "\x02sub/dir/readme.txt");
  Put("names", "climbing", "\x02sub/../.. /COM1.txt");
  std::string delta(1, '\x03');
  for (uint32_t v : {5u, 5u, 100u, 400u}) {
    uint8_t b[4];
    fs::WriteU32(b, v);
    delta.append(reinterpret_cast<char*>(b), 4);
  }
  Put("names", "delta-version", delta + "\x01");
}

void HttpHead() {
  Put("http_head", "redirect",
      "HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:8080/x/y.pak\r\nContent-Length: 0\r\n\r\n");
  Put("http_head", "info",
      "HTTP/1.0 200 OK\r\nContent-Length:  123456\r\nSet-Cookie: id=abc; path=/\r\n"
      "LOCATION: relative/file\r\n\r\nbody");
  Put("http_head", "too-long", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999\r\n\r\n");
}

void ProductQuery() {
  Put("product_query", "good", fx::BuildReply(fx::GoodReply("demo-product")));
  fx::ReplyPlan plan = fx::GoodReply("p", 65535);
  plan.entries.push_back({"http://mirror.example/", true});
  plan.trailing = "tail";
  Put("product_query", "mirrors", fx::BuildReply(plan));
}

void Url() {
  Put("url", "credentials",
      "http://user:secret@download.example:8080/dir/sub%20x/file name.pak\n"
      "next/file.pak\n/dir/sub/file.pak\n\x02\x04\x7f\x00\x00\x01");
  Put("url", "plain", std::string("HTTP://127.0.0.1/a\n/abs\n/a\n\x17\x10") + std::string(16, '\0'));
}

// Names from the page as UTF-8 (0) and UTF-16 (1), and the launcher's
// configuration (2).
void ProductName() {
  Put("product_name", "ascii", std::string(1, '\0') + "Velmor Inc.");
  Put("product_name", "long", std::string(1, '\0') + "\xE5\xA4\xA9\xE9\xBE\x99\xE5\x85\xAB\xE9\x83\xA8"
      "\xE4\xB9\x8B\xE9\xA3\x8E\xE4\xBA\x91\xE5\x86\x8D\xE8\xB5\xB7");
  Put("product_name", "short-name", std::string(1, '\0') + "KVTPLA~1");
  Put("product_name", "broken", std::string(1, '\0') + "Vel\xFFmor\xED\xA0\x80");
  Put("product_name", "utf16", std::string("\x01V\0\x3C\xD8\xAE\xDF.\0", 9));
  Put("product_name", "configuration",
      "\x02\xEF\xBB\xBF<?xml version=\"1.0\"?><Config><Update Enable=\"true\" "
      "ProductName=\"Velmor&#10;\" ProductName=\"A&amp;B\"/><Update/></Config>");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
    return 2;
  }
  g_root = argv[1];
  DecodeEntry();
  PackageIndex();
  DownloadImage();
  ConfigLists();
  ResourceGroup();
  Names();
  ProductName();
  HttpHead();
  ProductQuery();
  Url();
  return 0;
}
