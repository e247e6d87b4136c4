/*
 * Copies the bytes and adds the closing zero that rapidxml needs, then parses that copy in place,
 * so the returned nodes point into text_.
 */
#include "ConfigDocument.h"

#include <exception>

const rapidxml::xml_node<char>* ConfigDocument::Parse(const char* data, size_t size,
                                                      const char* rootName) {
  if (!data || size == 0) return nullptr;
  try {
    text_.assign(data, data + size);
    text_.push_back('\0');
    // Drops the nodes of any earlier parse before the document is reused.
    document_.clear();
    document_.parse<0>(text_.data());
    return document_.first_node(rootName);
  } catch (const rapidxml::parse_error&) {
    return nullptr;
  } catch (const std::exception&) {
    return nullptr;
  }
}
