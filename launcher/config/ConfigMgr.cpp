/*
 * Turns the launcher's two XML documents into ConfigMgr's public members. Both go through
 * ParseDocument, which parses the bytes with a local ConfigDocument, requires the root "Config" or
 * "String", and lets a ConfigReader write straight into the referenced object; since that document
 * dies on return, every value is copied out. The configuration reader sends each child element, by
 * exact name, to a section reader that sets its presets and then reads attributes. The string
 * table only sets texts in messageMap, so it is read after the configuration to keep each
 * Message's colours and flags.
 */
#include "ConfigMgr.h"

#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include <rapidxml.hpp>

#include "CodePageConversion.h"
#include "ConfigDocument.h"
#include "ConfiguredProductName.h"

namespace {

using Node = rapidxml::xml_node<char>;
using Attr = rapidxml::xml_attribute<char>;

// Compares the length first, so a name that is a prefix or an extension of the wanted one (for
// example "UrlX" against "Url") never matches.
bool NameIs(const Attr* attr, const char* name) {
  size_t length = std::strlen(name);
  return attr->name_size() == length && std::memcmp(attr->name(), name, length) == 0;
}

// Same length-then-bytes test for element names, which keeps "Progress" and "SubProgress" apart.
bool NameIs(const Node* node, const char* name) {
  size_t length = std::strlen(name);
  return node->name_size() == length && std::memcmp(node->name(), name, length) == 0;
}

// Copies the value out, because the parsed text is freed when ParseDocument returns.
std::string Text(const Attr* attr) { return std::string(attr->value(), attr->value_size()); }

// Only the exact value "true" is true.
bool ToBool(const Attr* attr) { return Text(attr) == "true"; }

// As atoi reads: blanks, sign, digits as far as they go, else 0.
int32_t ToDecimal(const Attr* attr) {
  // For example "12px" gives 12, "abc" gives 0, and "0x10" gives 0 because the base is fixed at
  // ten.
  return int32_t(std::strtol(Text(attr).c_str(), nullptr, 10));
}

// As strtoul with base 0 reads: "0x" hexadecimal, a leading 0 octal.
uint32_t ToUnsigned(const Attr* attr) {
  // For example "0xFF0000" gives 16711680, "010" gives 8, and "-1" wraps to 0xFFFFFFFF.
  return uint32_t(std::strtoul(Text(attr).c_str(), nullptr, 0));
}

// Single lookups take the last attribute of the name. rapidxml's named
// last_attribute walks a last pointer that is only set once the node has an
// attribute, so a node without any is answered here.
const Attr* Last(const Node* node, const char* name) {
  return node->first_attribute() ? node->last_attribute(name) : nullptr;
}

// An absent attribute leaves *value untouched, so the caller's preset survives.
void LookupBool(const Node* node, const char* name, bool* value) {
  if (const Attr* attr = Last(node, name)) *value = ToBool(attr);
}

// As with LookupBool, an absent attribute keeps whatever *value held.
void LookupString(const Node* node, const char* name, std::string* value) {
  if (const Attr* attr = Last(node, name)) *value = Text(attr);
}

// Reads the layout attributes from the first "Point" on; attributes before
// it are not seen, and without a Point the record stays as it was.
void ReadLayout(const Node* node, LayoutRecord* record, int32_t* width = nullptr,
                int32_t* height = nullptr) {
  // For X="5" Point="TOPLEFT" Y="7", X is never seen while Y is read as 7. A repeated name ends
  // with its last value, and W and H are read only when their outputs were given.
  for (const Attr* attr = node->first_attribute("Point"); attr; attr = attr->next_attribute()) {
    if (NameIs(attr, "Point")) record->point = Text(attr);
    else if (NameIs(attr, "RelateTo")) record->relateTo = Text(attr);
    else if (NameIs(attr, "RelatePoint")) record->relatePoint = Text(attr);
    else if (NameIs(attr, "X")) record->x = ToDecimal(attr);
    else if (NameIs(attr, "Y")) record->y = ToDecimal(attr);
    else if (width && NameIs(attr, "W")) *width = ToDecimal(attr);
    else if (height && NameIs(attr, "H")) *height = ToDecimal(attr);
  }
}

// Both kinds share one record: an internet shortcut stores Url in target and IconFile in second, a
// file shortcut stores File and Param there.
void ReadShortcut(const Node* node, bool internet, ShortcutRecord* record) {
  const char* targetName = internet ? "Url" : "File";
  const char* secondName = internet ? "IconFile" : "Param";
  for (const Attr* attr = node->first_attribute(); attr; attr = attr->next_attribute()) {
    if (NameIs(attr, "Enable")) record->enable = ToBool(attr);
    else if (NameIs(attr, targetName)) record->target = Text(attr);
    else if (NameIs(attr, secondName)) record->second = Text(attr);
    else if (NameIs(attr, "CreateOnDeskTop")) record->createOnDeskTop = ToBool(attr);
    else if (NameIs(attr, "CreateOnStartMenu")) record->createOnStartMenu = ToBool(attr);
    else if (NameIs(attr, "ShortCutFileStringID")) record->fileStringId = Text(attr);
    else if (NameIs(attr, "ShortCutDescStringID")) record->descStringId = Text(attr);
  }
}

// Writes through a reference with no rollback, so an exception part way leaves the members it
// reached already changed.
class ConfigReader {
 public:
  explicit ConfigReader(ConfigMgr* config) : c_(*config) {}

  // These four presets apply on every configuration read, unlike the section presets, which apply
  // only when their element is present.
  void ReadConfig(const Node* root) {
    c_.runPlace = kRunPlaceCurrentDirectory;
    c_.publishVersion = false;
    c_.createShortCutOnDeskTop = false;
    c_.createShortCutOnStartMenu = false;
    for (const Attr* attr = root->first_attribute(); attr; attr = attr->next_attribute()) {
      // A later RunPlace attribute overrides an earlier one; any value other than the two
      // recognised names falls back to the current directory.
      if (NameIs(attr, "RunPlace")) c_.runPlace = ToRunPlace(Text(attr));
      else if (NameIs(attr, "PublishVersion")) c_.publishVersion = ToBool(attr);
      else if (NameIs(attr, "CreateShortCutOnDeskTop")) c_.createShortCutOnDeskTop = ToBool(attr);
      else if (NameIs(attr, "CreateShortCutOnStartMenu"))
        c_.createShortCutOnStartMenu = ToBool(attr);
    }
    // Text, comment and other non-element children are dropped inside ReadConfigChild.
    for (const Node* child = root->first_node(); child; child = child->next_sibling())
      ReadConfigChild(child);
    // The build checks the configuration it embeds by this same reading.
    c_.productName = ConfiguredProductName(root);
  }

  // Each element's name is the ID and its value the text, so <Hello>Hi</Hello> sets
  // messageMap["Hello"].text to "Hi"; a repeated ID keeps the later text.
  void ReadStrings(const Node* root) {
    for (const Node* child = root->first_node(); child; child = child->next_sibling()) {
      if (child->type() != rapidxml::node_element) continue;
      std::string id(child->name(), child->name_size());
      std::string text(child->value(), child->value_size());
      // A Message of the configuration keeps its colours, URL and flags.
      c_.messageMap[id].text = text;
    }
  }

 private:
  // The match is exact and case-sensitive, so "localappdata" or an empty value also gives the
  // current directory.
  static int32_t ToRunPlace(const std::string& value) {
    if (value == "LocalAppData") return kRunPlaceLocalAppData;
    if (value == "InternetCache") return kRunPlaceInternetCache;
    return kRunPlaceCurrentDirectory;
  }

  // A name matching none of the branches is ignored without error.
  void ReadConfigChild(const Node* n) {
    if (n->type() != rapidxml::node_element) return;
    if (NameIs(n, "Update")) ReadUpdate(n);
    else if (NameIs(n, "Stat")) ReadStat(n);
    else if (NameIs(n, "Login")) ReadLogin(n);
    else if (NameIs(n, "Relogin")) ReadRelogin(n);
    else if (NameIs(n, "WebBrowser")) ReadWebBrowser(n);
    else if (NameIs(n, "SubProgress")) ReadSubProgress(n);
    else if (NameIs(n, "Progress")) ReadLayout(n, &c_.progress);
    else if (NameIs(n, "CloseButton")) ReadCloseButton(n);
    else if (NameIs(n, "MinimizeButton")) ReadLayout(n, &c_.minimizeButton);
    else if (NameIs(n, "LoadingWebBrowser")) ReadLayout(n, &c_.loadingWebBrowser);
    else if (NameIs(n, "GovernmentButton"))
      ReadLinkButton(n, &c_.governmentButton, &c_.governmentButtonUrl);
    else if (NameIs(n, "BBSButton")) ReadLinkButton(n, &c_.bbsButton, &c_.bbsButtonUrl);
    else if (NameIs(n, "ChargeButton")) ReadLinkButton(n, &c_.chargeButton, &c_.chargeButtonUrl);
    else if (NameIs(n, "CustomServiceButton"))
      ReadLinkButton(n, &c_.customServiceButton, &c_.customServiceButtonUrl);
    else if (NameIs(n, "Messages")) ReadMessages(n);
    else if (NameIs(n, "Install")) ReadInstall(n);
    else if (NameIs(n, "InstallButton")) ReadLayout(n, &c_.installButton);
    else if (NameIs(n, "InstallCloseButton")) ReadLayout(n, &c_.installCloseButton);
    else if (NameIs(n, "InstallSuccessButton")) ReadLayout(n, &c_.installSuccessButton);
    else if (NameIs(n, "Uninstall")) ReadUninstall(n);
    else if (NameIs(n, "SelfUpdateProgress")) ReadLayout(n, &c_.selfUpdateProgress);
    else if (NameIs(n, "SelfUpdateCloseButton")) ReadLayout(n, &c_.selfUpdateCloseButton);
    else if (NameIs(n, "SelfUpdateMessage"))
      ReadLayout(n, &c_.selfUpdateMessage, &c_.selfUpdateMessageWidth,
                 &c_.selfUpdateMessageHeight);
  }

  // Clearing the lists means a second Update element replaces the first one's servers, files and
  // groups instead of adding to them.
  void ReadUpdate(const Node* n) {
    c_.updateEnable = false;
    c_.updaterFileName.clear();
    c_.updateServers.clear();
    c_.updateFiles.clear();
    c_.resourceGroups.clear();
    // These sizes and the thread count hold only until an attribute of the same name is read
    // below.
    c_.maxPackageSize = 524288000;
    c_.maxDeltaPackageSize = 104857600;
    c_.updateThreadCount = 5;
    // The numeric attributes go through ToUnsigned, so they may be written in hexadecimal.
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.updateEnable = ToBool(attr);
      else if (NameIs(attr, "MaxPackageSize")) c_.maxPackageSize = ToUnsigned(attr);
      else if (NameIs(attr, "MaxDeltaPackageSize")) c_.maxDeltaPackageSize = ToUnsigned(attr);
      else if (NameIs(attr, "UpdateThreadCount")) c_.updateThreadCount = ToUnsigned(attr);
      else if (NameIs(attr, "UpdaterFileName")) c_.updaterFileName = Text(attr);
    }
    // Only these three child names are read; other children of Update are skipped.
    for (const Node* child = n->first_node(); child; child = child->next_sibling()) {
      if (child->type() != rapidxml::node_element) continue;
      if (NameIs(child, "UpdateServers")) ReadUpdateServers(child);
      else if (NameIs(child, "UpdateFiles")) ReadUpdateFiles(child);
      else if (NameIs(child, "UpdateResourceGroups")) ReadResourceGroups(child);
    }
  }

  void ReadUpdateServers(const Node* list) {
    // A server needs both Server and Port; a port that reads as 0, such as "0" or "http", also
    // drops the entry, while other values are kept without a range check.
    for (const Node* n = list->first_node("UpdateServer"); n; n = n->next_sibling("UpdateServer")) {
      const Attr* server = Last(n, "Server");
      const Attr* port = Last(n, "Port");
      if (!server || !port) continue;
      UpdateServerEntry entry;
      entry.host = Text(server);
      entry.port = ToDecimal(port);
      if (entry.port == 0) continue;
      c_.updateServers.push_back(entry);
    }
  }

  void ReadUpdateFiles(const Node* list) {
    // A File without Path is skipped; systemDll changes only when a SystemDll attribute is
    // present.
    for (const Node* n = list->first_node("File"); n; n = n->next_sibling("File")) {
      const Attr* path = Last(n, "Path");
      if (!path) continue;
      UpdateFileEntry entry;
      entry.path = Text(path);
      LookupBool(n, "SystemDll", &entry.systemDll);
      c_.updateFiles.push_back(entry);
    }
  }

  void ReadResourceGroups(const Node* list) {
    for (const Node* n = list->first_node("ResourceGroup"); n;
         n = n->next_sibling("ResourceGroup")) {
      // A ResourceGroup without Name adds nothing, so the count can be lower than the number of
      // elements.
      if (const Attr* name = Last(n, "Name")) c_.resourceGroups.push_back(Text(name));
    }
  }

  void ReadStat(const Node* n) {
    // Only statEnable is reset: statUrl keeps an earlier value when this Stat element has no Url.
    c_.statEnable = false;
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.statEnable = ToBool(attr);
      else if (NameIs(attr, "Url")) c_.statUrl = Text(attr);
    }
  }

  void ReadLogin(const Node* n) {
    // Enable, SendFirstRunParam and Url are all reset, so any attribute left out reads as false or
    // empty.
    c_.loginEnable = false;
    c_.loginSendFirstRunParam = false;
    c_.loginUrl.clear();
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.loginEnable = ToBool(attr);
      else if (NameIs(attr, "Url")) c_.loginUrl = Text(attr);
      else if (NameIs(attr, "SendFirstRunParam")) c_.loginSendFirstRunParam = ToBool(attr);
    }
  }

  void ReadRelogin(const Node* n) {
    // Resets both values, so an absent attribute reads as false or empty.
    c_.reloginEnable = false;
    c_.reloginUrl.clear();
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.reloginEnable = ToBool(attr);
      else if (NameIs(attr, "Url")) c_.reloginUrl = Text(attr);
    }
  }

  void ReadWebBrowser(const Node* n) {
    // The 500 by 300 preset stays unless W or H follows the Point attribute, since ReadLayout does
    // not see attributes before Point.
    c_.webBrowserWidth = 500;
    c_.webBrowserHeight = 300;
    c_.webBrowserShowWhenLoginSuccess = false;
    c_.webBrowserVisibleWhenReady = false;
    // Layout first, then the two flags, which LookupBool finds wherever they stand among the
    // attributes.
    ReadLayout(n, &c_.webBrowser, &c_.webBrowserWidth, &c_.webBrowserHeight);
    LookupBool(n, "ShowWhenLoginSuccess", &c_.webBrowserShowWhenLoginSuccess);
    LookupBool(n, "VisibleWhenReady", &c_.webBrowserVisibleWhenReady);
  }

  void ReadSubProgress(const Node* n) {
    // Visible defaults to false when the attribute is absent.
    c_.subProgressVisible = false;
    ReadLayout(n, &c_.subProgress);
    LookupBool(n, "Visible", &c_.subProgressVisible);
  }

  void ReadCloseButton(const Node* n) {
    // DisableWhenLoading defaults to false when the attribute is absent.
    c_.closeButtonDisableWhenLoading = false;
    ReadLayout(n, &c_.closeButton);
    LookupBool(n, "DisableWhenLoading", &c_.closeButtonDisableWhenLoading);
  }

  void ReadLinkButton(const Node* n, LayoutRecord* record, std::string* url) {
    // Cleared first so that a button without Url ends with an empty URL rather than an older one.
    url->clear();
    ReadLayout(n, record);
    LookupString(n, "Url", url);
  }

  void ReadMessages(const Node* n) {
    // Width and height are zero unless W or H follows Point; the alignment is centred unless Align
    // is exactly "Left" or "Right".
    c_.messagesWidth = 0;
    c_.messagesHeight = 0;
    c_.messagesAlign = kAlignCenter;
    ReadLayout(n, &c_.messages, &c_.messagesWidth, &c_.messagesHeight);
    if (const Attr* align = Last(n, "Align")) {
      std::string value = Text(align);
      c_.messagesAlign = value == "Left" ? kAlignLeft : value == "Right" ? kAlignRight : kAlignCenter;
    }
    // Only direct Message children are read, in document order, so a repeated ID ends with the
    // later element.
    for (const Node* m = n->first_node("Message"); m; m = m->next_sibling("Message")) ReadMessage(m);
  }

  void ReadMessage(const Node* n) {
    // A Message without ID is dropped.
    const Attr* id = Last(n, "ID");
    if (!id) return;
    MessageEntry entry;
    // Color seeds all three colours, and OverColor and DownColor then override their own:
    // Color="0xFF0000" OverColor="0x00FF00" gives colour and down 0xFF0000, over 0x00FF00.
    if (const Attr* color = Last(n, "Color"))
      entry.color = entry.overColor = entry.downColor = ToUnsigned(color);
    if (const Attr* over = Last(n, "OverColor")) entry.overColor = ToUnsigned(over);
    if (const Attr* down = Last(n, "DownColor")) entry.downColor = ToUnsigned(down);
    LookupBool(n, "ClickToReboot", &entry.clickToReboot);
    // When ClickToReboot is true, ClickToOpenUrl is not read, so clickToOpenUrl stays false and
    // url empty.
    if (!entry.clickToReboot) {
      if (const Attr* url = Last(n, "ClickToOpenUrl")) {
        entry.clickToOpenUrl = true;
        entry.url = Text(url);
      }
    }
    // Replaces the whole entry, including any text already stored for the ID; text from the string
    // table is added afterwards by ReadStrings.
    c_.messageMap[Text(id)] = entry;
  }

  void ReadInstall(const Node* n) {
    // installEnable is not reset, so without an Enable attribute it keeps its previous value.
    LookupBool(n, "Enable", &c_.installEnable);
    for (const Node* child = n->first_node(); child; child = child->next_sibling()) {
      if (child->type() != rapidxml::node_element) continue;
      // The shortcut lists are appended to, not cleared, so a repeated Install element adds more
      // shortcuts.
      if (NameIs(child, "Plugin")) ReadPlugin(child);
      else if (NameIs(child, "FileShortCuts")) ReadShortcuts(child, false, &c_.fileShortcuts);
      else if (NameIs(child, "InternetShortCuts"))
        ReadShortcuts(child, true, &c_.internetShortcuts);
      else if (NameIs(child, "InstallSuccess")) ReadInstallSuccess(child);
    }
  }

  void ReadPlugin(const Node* n) {
    c_.pluginEnable = false;
    c_.iePluginFile.clear();
    c_.npPluginFile.clear();
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.pluginEnable = ToBool(attr);
      else if (NameIs(attr, "IEPluginFile")) c_.iePluginFile = Text(attr);
      else if (NameIs(attr, "NPPluginFile")) c_.npPluginFile = Text(attr);
    }
  }

  void ReadShortcuts(const Node* list, bool internet, std::list<ShortcutRecord>* out) {
    // Each ShortCut element adds a record, even one without any attributes.
    for (const Node* n = list->first_node("ShortCut"); n; n = n->next_sibling("ShortCut")) {
      ShortcutRecord record;
      ReadShortcut(n, internet, &record);
      out->push_back(record);
    }
  }

  void ReadInstallSuccess(const Node* n) {
    // All six values are reset, so an attribute left out reads as false or empty.
    c_.installSuccessShowDialog = false;
    c_.installSuccessRunExe = false;
    c_.installSuccessOpenUrl = false;
    c_.installSuccessFile.clear();
    c_.installSuccessParam.clear();
    c_.installSuccessUrl.clear();
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "ShowDialog")) c_.installSuccessShowDialog = ToBool(attr);
      else if (NameIs(attr, "RunExe")) c_.installSuccessRunExe = ToBool(attr);
      else if (NameIs(attr, "OpenUrl")) c_.installSuccessOpenUrl = ToBool(attr);
      else if (NameIs(attr, "File")) c_.installSuccessFile = Text(attr);
      else if (NameIs(attr, "Param")) c_.installSuccessParam = Text(attr);
      else if (NameIs(attr, "Url")) c_.installSuccessUrl = Text(attr);
    }
  }

  void ReadUninstall(const Node* n) {
    // The pattern list is cleared with the other values, so a repeated Uninstall element replaces
    // its files.
    c_.uninstallEnable = false;
    c_.uninstallPlugin = false;
    c_.uninstallId.clear();
    c_.uninstallVersion.clear();
    c_.uninstallPatterns.clear();
    for (const Attr* attr = n->first_attribute(); attr; attr = attr->next_attribute()) {
      if (NameIs(attr, "Enable")) c_.uninstallEnable = ToBool(attr);
      else if (NameIs(attr, "ID")) c_.uninstallId = Text(attr);
      else if (NameIs(attr, "Version")) c_.uninstallVersion = Text(attr);
      else if (NameIs(attr, "UninstallPlugin")) c_.uninstallPlugin = ToBool(attr);
    }
    for (const Node* f = n->first_node("File"); f; f = f->next_sibling("File")) {
      // Paths are stored converted from UTF-8 to UTF-16; a File without Path is skipped.
      if (const Attr* path = Last(f, "Path")) c_.uninstallPatterns.push_back(Utf8ToWide(Text(path)));
    }
  }

  ConfigMgr& c_;
};

enum class DocumentKind { kConfig, kStrings };

// Parses the bytes and hands the root element to the reader.
bool ParseDocument(ConfigMgr* config, const char* data, size_t size, DocumentKind kind) {
  // Local: every value the reader keeps has been copied out before this document is destroyed.
  ConfigDocument document;
  // The root must carry the name this kind expects; a configuration under "String" or a string
  // table under "Config" gives false.
  const Node* root = document.Parse(data, size, kind == DocumentKind::kConfig ? "Config" : "String");
  if (!root) return false;
  try {
    ConfigReader reader(config);
    if (kind == DocumentKind::kConfig) reader.ReadConfig(root);
    else reader.ReadStrings(root);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// A member pointer lets one resource loader feed either reader.
typedef bool (ConfigMgr::*DocumentRead)(const char* data, size_t size);

bool LoadResourceDocument(ConfigMgr* config, HMODULE module, int id, DocumentRead read) {
  // Looks up resource id under the custom type "CONFIG"; those bytes have no closing zero, which
  // ConfigDocument adds to its own copy.
  HRSRC info = FindResourceW(module, MAKEINTRESOURCEW(id), L"CONFIG");
  if (!info) return false;
  DWORD size = SizeofResource(module, info);
  // An empty resource is rejected here before it reaches the parser.
  if (size == 0) return false;
  HGLOBAL handle = LoadResource(module, info);
  if (!handle) return false;
  const void* bytes = LockResource(handle);
  bool ok = bytes && (config->*read)(static_cast<const char*>(bytes), size);
  FreeResource(handle);
  return ok;
}

}  // namespace

// Every member starts at the zero state its in-class initialiser gives; the readers' presets apply
// only later, when their elements are read.
ConfigMgr::ConfigMgr() = default;
ConfigMgr::~ConfigMgr() = default;

bool ConfigMgr::LoadConfig(HMODULE module) {
  // Fails when the resource is missing, empty or malformed, or when its root is not "Config".
  return LoadResourceDocument(this, module, kConfigResourceId, &ConfigMgr::ReadConfig);
}

bool ConfigMgr::LoadStrings(HMODULE module) {
  // Fills only the text of each ID, leaving the colours and flags from LoadConfig as they are.
  return LoadResourceDocument(this, module, kStringsResourceId, &ConfigMgr::ReadStrings);
}

bool ConfigMgr::ReadConfig(const char* data, size_t size) {
  return ParseDocument(this, data, size, DocumentKind::kConfig);
}

bool ConfigMgr::ReadStrings(const char* data, size_t size) {
  return ParseDocument(this, data, size, DocumentKind::kStrings);
}

bool ConfigMgr::GetString(const char* id, std::wstring* out) const {
  // A null out gives false before anything is touched; otherwise out is emptied even when the ID
  // is null or unknown.
  if (!out) return false;
  out->clear();
  if (!id) return false;
  // The ID is turned into a std::string key and matched byte for byte, so case matters.
  auto it = messageMap.find(id);
  if (it == messageMap.end()) return false;
  // Converts the stored UTF-8 text to UTF-16 on every call.
  ToWideString(it->second.text, CP_UTF8, out);
  return true;
}

bool ConfigMgr::GetMessageEntry(const char* id, std::wstring* text, uint32_t* color,
                                uint32_t* overColor, uint32_t* downColor, bool* clickToReboot,
                                bool* clickToOpenUrl, std::wstring* url) const {
  // Any null output gives false before any output is reset.
  if (!id || !text || !color || !overColor || !downColor || !clickToReboot || !clickToOpenUrl ||
      !url)
    return false;
  text->clear();
  url->clear();
  *color = *overColor = *downColor = 0xFFFFFFFFu;
  *clickToReboot = *clickToOpenUrl = false;
  // An unknown ID returns here with the reset values already written.
  auto it = messageMap.find(id);
  if (it == messageMap.end()) return false;
  const MessageEntry& entry = it->second;
  ToWideString(entry.text, CP_UTF8, text);
  ToWideString(entry.url, CP_UTF8, url);
  *color = entry.color;
  *overColor = entry.overColor;
  *downColor = entry.downColor;
  *clickToReboot = entry.clickToReboot;
  *clickToOpenUrl = entry.clickToOpenUrl;
  return true;
}

bool ConfigMgr::GetUpdateServer(int32_t index, const char** host, int32_t* port) const {
  if (!host || !port) return false;
  *host = nullptr;
  *port = 0;
  // Compares against the count as int32_t, so a negative index is rejected before the size_t cast.
  if (index < 0 || index >= GetUpdateServerCount()) return false;
  *host = updateServers[size_t(index)].host.c_str();
  *port = updateServers[size_t(index)].port;
  return true;
}

const char* ConfigMgr::GetUpdateFilePath(int32_t index) const {
  // The returned pointer stays valid only while updateFiles is unchanged.
  if (index < 0 || index >= GetUpdateFileCount()) return nullptr;
  return updateFiles[size_t(index)].path.c_str();
}

bool ConfigMgr::IsSystemDll(int32_t index) const {
  // A file without a SystemDll attribute reports the UpdateFileEntry default.
  if (index < 0 || index >= GetUpdateFileCount()) return false;
  return updateFiles[size_t(index)].systemDll;
}

const char* ConfigMgr::GetResourceGroupName(int32_t index) const {
  // Like the other indexed getters, a negative or too large index gives null instead of reading
  // past the list.
  if (index < 0 || index >= GetResourceGroupCount()) return nullptr;
  return resourceGroups[size_t(index)].c_str();
}

// Converts the UTF-8 text to UTF-16 on each call rather than storing a converted copy.
std::wstring ConfigMgr::GetNPPluginFile() const { return Utf8ToWide(npPluginFile); }
