// One XML document of the launcher (its configuration or its string table)
// parsed as the launcher reads it: a copy of the bytes, which rapidxml
// parses in place and wants ended by a zero, the parser's default flags (a
// byte-order mark allowed). Free of Windows headers: the build reads the
// configuration it embeds with it too.
#pragma once

#include <cstddef>
#include <vector>

#include <rapidxml.hpp>

class ConfigDocument {
 public:
  ConfigDocument() = default;
  ConfigDocument(const ConfigDocument&) = delete;
  ConfigDocument& operator=(const ConfigDocument&) = delete;

  // The first element named rootName, valid while the object lives; null
  // when the bytes are no document or it has no such element.
  const rapidxml::xml_node<char>* Parse(const char* data, size_t size, const char* rootName);

 private:
  std::vector<char> text_;
  rapidxml::xml_document<char> document_;
};
