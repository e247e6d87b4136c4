// A product published on loopback for the loopback plug-in: an update server
// on port 9009 (where the plug-in's built-in servers point) that answers with
// the origin of an HTTP server serving the product's download tree, and a
// fresh data folder for the product.
#pragma once

#include <map>
#include <string>

#include "FakeUpdateServer.h"
#include "HttpTestServer.h"
#include "TestSupport.h"

class LoopbackProduct {
 public:
  LoopbackProduct();

  // Publishes the product of manifest ("product <name>" and its files) from
  // sources (file name -> content) at serverVersion, and removes the
  // product's data folder. False with *error when something did not start.
  bool Publish(const std::string& manifest, const std::map<std::string, std::string>& sources,
               uint32_t serverVersion, std::string* error);

  // Connections the update server accepted.
  int Connections() { return updateServer_.Connections(); }

 private:
  TestSupport::TempFolder resources_;
  TestFixtures::HttpTestServer http_;
  TestFixtures::FakeUpdateServer updateServer_;
};

// The data folder the plug-in chooses for product (below the local
// application-data folder), empty when it cannot be found.
std::string LoopbackDataFolder(const std::string& product);
