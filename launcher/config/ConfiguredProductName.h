// The product name of a launcher configuration: the last "ProductName"
// attribute of the last "Update" element of the "Config" root, the empty
// name when that element has none or there is no such element. The
// launcher's configuration (ConfigMgr) takes its name from here, and so
// does the build's check of the configuration it embeds, which is why this
// is free of Windows headers.
#pragma once

#include <cstddef>
#include <string>

#include <rapidxml.hpp>

std::string ConfiguredProductName(const rapidxml::xml_node<char>* root);
// The same from the document's bytes; false when they are no document with
// a "Config" root.
bool ConfiguredProductName(const char* data, size_t size, std::string* name);
