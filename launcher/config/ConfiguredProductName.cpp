#include "ConfiguredProductName.h"

#include <cstring>
#include <exception>
#include <vector>

#include <rapidxml.hpp>

namespace {

bool NameIs(const char* text, size_t size, const char* name) {
  return size == std::strlen(name) && std::memcmp(text, name, size) == 0;
}

// The document parse and the walk are ConfigMgr's: the same parser with the
// same flags, elements and attributes matched by their exact names, later
// ones winning.
std::string ProductNameOf(const rapidxml::xml_node<char>* root) {
  std::string name;
  for (const rapidxml::xml_node<char>* n = root->first_node(); n; n = n->next_sibling()) {
    if (n->type() != rapidxml::node_element || !NameIs(n->name(), n->name_size(), "Update"))
      continue;
    name.clear();
    for (const rapidxml::xml_attribute<char>* a = n->first_attribute(); a;
         a = a->next_attribute()) {
      if (NameIs(a->name(), a->name_size(), "ProductName"))
        name.assign(a->value(), a->value_size());
    }
  }
  return name;
}

}  // namespace

bool ConfiguredProductName(const char* data, size_t size, std::string* name) {
  if (!data || size == 0) return false;
  try {
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    rapidxml::xml_document<char> document;
    document.parse<0>(text.data());
    const rapidxml::xml_node<char>* root = document.first_node("Config");
    if (!root) return false;
    *name = ProductNameOf(root);
    return true;
  } catch (const rapidxml::parse_error&) {
    return false;
  } catch (const std::exception&) {
    return false;
  }
}
