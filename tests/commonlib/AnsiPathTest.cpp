// Paths as the ANSI file functions take them, for folders named in letters
// the code page lacks, in each of the code pages 1252, 950 and 949 (see
// CMakeLists.txt): the path itself where the code page holds it and its
// separators stay separators, else its short name, else nothing.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include <gtest/gtest.h>

#include "AnsiPath.h"
#include "ProductNameTable.h"
#include "TextConversion.h"

namespace {

enum Spelled { kItself, kShortName, kNone };

struct PathCase {
  const wchar_t* name;  // a folder below the test's own
  bool made;            // the folder exists
  Spelled cp1252;
  Spelled cp950;
  Spelled cp949;
};

const PathCase kPathCases[] = {
    {L"Velmor Games", true, kItself, kItself, kItself},
    // Cyrillic, as a user's name: 949 holds it.
    {L"\u041F\u043E\u043B\u044C\u0437\u043E\u0432\u0430\u0442\u0435\u043B\u044C", true,
     kShortName, kShortName, kItself},
    // Missing, so without a short name.
    {L"\u0418\u0432\u0430\u043D-missing", false, kNone, kNone, kItself},
    // In 950 the first letter's second byte is '\', which would cut the path.
    {L"\u529F\u592B", true, kShortName, kShortName, kItself},
    {L"\u529F\u592B-missing", false, kNone, kNone, kItself},
};

Spelled Expected(const PathCase& c) {
  switch (GetACP()) {
    case 950: return c.cp950;
    case 949: return c.cp949;
    default: return c.cp1252;
  }
}

std::wstring TestRoot() {
  wchar_t temp[MAX_PATH] = {0};
  GetTempPathW(MAX_PATH, temp);
  return std::wstring(temp) + L"ansipath-" + std::to_wstring(GetCurrentProcessId()) + L"\\";
}

TEST(AnsiPathTest, EachPathIsSpelledAsItsCodePageAllows) {
  const unsigned requested = ProductNameTable::RequestedCodePage();
  if (requested != 0) {
    ASSERT_EQ(requested, GetACP());
  }
  const std::wstring root = TestRoot();
  ASSERT_TRUE(CreateDirectoryW(root.c_str(), nullptr));
  std::string rootSpelling;
  ASSERT_TRUE(AnsiPathOf(root, &rootSpelling)) << "the test's own folder is ASCII";
  for (const PathCase& c : kPathCases) {
    const std::wstring path = root + c.name;
    SCOPED_TRACE(WideToUtf8(path));
    if (c.made) {
      ASSERT_TRUE(CreateDirectoryW(path.c_str(), nullptr));
    }
    std::string spelled = "unchanged";
    const bool found = AnsiPathOf(path, &spelled);
    switch (Expected(c)) {
      case kItself:
        ASSERT_TRUE(found);
        EXPECT_EQ(path, AnsiToWide(spelled));
        break;
      case kShortName: {
        ASSERT_TRUE(found);
        wchar_t shortName[MAX_PATH] = {0};
        ASSERT_NE(0u, GetShortPathNameW(path.c_str(), shortName, MAX_PATH));
        EXPECT_NE(path, shortName);
        EXPECT_EQ(shortName, AnsiToWide(spelled));
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(spelled.c_str()));
        break;
      }
      case kNone:
        EXPECT_FALSE(found);
        EXPECT_EQ("unchanged", spelled);
        break;
    }
    if (c.made) RemoveDirectoryW(path.c_str());
  }
  RemoveDirectoryW(root.c_str());
}

TEST(AnsiPathTest, TheShellsFoldersAndTheProgramHaveASpelling) {
  std::string folder;
  EXPECT_TRUE(AnsiShellFolder(CSIDL_LOCAL_APPDATA, &folder));
  std::wstring wide;
  ASSERT_TRUE(WideShellFolder(CSIDL_LOCAL_APPDATA, &wide));
  EXPECT_EQ(wide, AnsiToWide(folder));
  std::string program;
  ASSERT_TRUE(AnsiProgramPath(&program));
  EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA(program.c_str()));
}

}  // namespace
