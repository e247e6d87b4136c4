/*
 * Publishes a product for the loopback plug-in. Publish first checks that the HTTP server and the
 * update server on port 9009 both started, then parses the manifest and empties the product's data
 * folder. It writes each source into the resource folder, builds the download tree from them, and
 * has the HTTP server serve each package. Finally it scripts the update server to reply with a
 * single entry holding the HTTP server's origin.
 */
#include "LoopbackProduct.h"

#include <windows.h>

#include "DownloadTreeBuilder.h"
#include "ProductReplyBuilder.h"
#include "PublisherManifest.h"

std::string LoopbackDataFolder(const std::string& product) {
  char base[MAX_PATH] = {};
  DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", base, MAX_PATH);
  // Zero means the variable is not set; a length of MAX_PATH or more is the size the value would
  // need, so it did not fit.
  if (length == 0 || length >= MAX_PATH) return std::string();
  return std::string(base) + "\\dorvgame\\" + product;
}

LoopbackProduct::LoopbackProduct() : updateServer_(9009) {}

bool LoopbackProduct::Publish(const std::string& manifestText,
                              const std::map<std::string, std::string>& sources,
                              uint32_t serverVersion, std::string* error) {
  if (!http_.Ok()) {
    *error = "the HTTP server did not start";
    return false;
  }
  if (!updateServer_.Ok()) {
    *error = "port 9009 is taken";
    return false;
  }
  Publisher::Manifest manifest;
  if (!Publisher::ParseManifest(manifestText, &manifest, error)) return false;
  // A fresh data folder, so that nothing is up to date from an earlier run.
  const std::string folder = LoopbackDataFolder(manifest.product);
  if (folder.empty()) {
    *error = "no local application-data folder";
    return false;
  }
  TestSupport::RemoveTree(folder);
  // If the folder is still present after the removal, Publish fails rather than let an earlier
  // run's files count as up to date.
  if (GetFileAttributesA(folder.c_str()) != INVALID_FILE_ATTRIBUTES) {
    *error = "cannot remove " + folder;
    return false;
  }
  for (const auto& source : sources) {
    if (!TestSupport::WriteWholeFile(resources_.File(source.first), source.second)) {
      *error = "cannot write " + source.first;
      return false;
    }
  }
  Publisher::DownloadTree tree;
  Publisher::DownloadTreeBuilder builder(manifest, resources_.Path());
  if (!builder.Build(&tree, error)) return false;
  std::map<std::string, std::string> files;
  for (const auto& package : tree) {
    // Each package's bytes become a string keyed by its name, in the form SetFiles takes.
    files[package.first] = std::string(package.second.begin(), package.second.end());
  }
  http_.SetFiles(files);
  TestFixtures::ReplyPlan reply = TestFixtures::GoodReply(manifest.product, serverVersion);
  // The good reply's entries are replaced with one entry: the HTTP origin followed by "/".
  reply.entries.clear();
  reply.entries.push_back({http_.Origin() + "/", false});
  updateServer_.AddScript(TestFixtures::Answer(TestFixtures::BuildReply(reply)));
  return true;
}
