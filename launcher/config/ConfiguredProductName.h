// The product name of a launcher configuration as the launcher reads it
// (ConfigMgr): the last "ProductName" attribute of the last "Update" element
// of the first "Config" root, the empty name when that element has none or
// there is no such element. Free of Windows headers: the build reads the
// configuration it embeds with this before the launcher ever does, so that
// a name the launcher would refuse never ships.
#pragma once

#include <cstddef>
#include <string>

// False when the bytes are no document with a "Config" root.
bool ConfiguredProductName(const char* data, size_t size, std::string* name);
