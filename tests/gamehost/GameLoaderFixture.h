// The fixture of the game host tests: a GameLoader on a scripted file system,
// an owner that records its page events, and a product folder of the test's
// own that the sample game can be installed into.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "GameHostTestSupport.h"
#include "GameLoader.h"
#include "ScriptedFileSystem.h"

namespace GameHostTest {

class GameLoaderFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    UsePrivateLogFolder();
    files.Install();
    product = UniqueProduct("gl");
    folder = ProductFolder(product);
    RemoveFolder(folder);
  }

  void TearDown() override {
    loader.reset();
    ScriptedFileSystem::Uninstall();
    RemoveFolder(folder);
  }

  void Start(HostFlavour flavour = HostFlavour::Netscape) {
    loader.reset(new GameLoader(flavour));
    ASSERT_TRUE(loader->Init(&owner, GetModuleHandleW(nullptr), nullptr));
  }

  bool NameProduct(uint32_t threads = 5) {
    return loader->SetProduct(product.c_str(), threads, 524288000, 104857600);
  }

  // Names the product, installs the variant and runs it.
  bool RunVariant(const std::string& variant, const std::string& ini,
                  const wchar_t* params = L"") {
    EXPECT_TRUE(NameProduct());
    EXPECT_TRUE(InstallSampleGame(folder, variant, ini));
    return loader->RunGame(params);
  }

  ScriptedFileSystem files;
  RecordingOwner owner;
  std::unique_ptr<GameLoader> loader;
  std::string product;
  std::string folder;
};

}  // namespace GameHostTest
