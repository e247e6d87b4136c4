/*
 * Reads the product name of a configuration: the node overload scans the root's element children,
 * and the byte overload parses into a local document first, failing only without a Config root.
 */
#include "ConfiguredProductName.h"

#include <cstring>

#include "ConfigDocument.h"

namespace {

bool NameIs(const char* text, size_t size, const char* name) {
  // rapidxml names carry a length and no terminator, so the length is checked before the bytes are
  // compared.
  return size == std::strlen(name) && std::memcmp(text, name, size) == 0;
}

}  // namespace

// Elements and attributes are matched by their exact names, later ones
// winning, as every single value of the configuration is.
std::string ConfiguredProductName(const rapidxml::xml_node<char>* root) {
  std::string name;
  for (const rapidxml::xml_node<char>* n = root->first_node(); n; n = n->next_sibling()) {
    if (n->type() != rapidxml::node_element || !NameIs(n->name(), n->name_size(), "Update"))
      continue;
    // Cleared for each Update element, so the last one decides even when it lacks the attribute.
    name.clear();
    for (const rapidxml::xml_attribute<char>* a = n->first_attribute(); a;
         a = a->next_attribute()) {
      if (NameIs(a->name(), a->name_size(), "ProductName"))
        name.assign(a->value(), a->value_size());
    }
  }
  return name;
}

bool ConfiguredProductName(const char* data, size_t size, std::string* name) {
  ConfigDocument document;
  const rapidxml::xml_node<char>* root = document.Parse(data, size, "Config");
  if (!root) return false;
  *name = ConfiguredProductName(root);
  return true;
}
