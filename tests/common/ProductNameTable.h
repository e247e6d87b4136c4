// The product names whose folder spelling the launcher and both plug-ins
// must agree on, with that spelling in each ANSI code page the tests run
// under (1252, and 950 and 949 for the runs that ask for them): the exact
// ANSI bytes where the code page holds the name both ways and every byte may
// stand in a file name, else the percent-encoded UTF-8; past 80 bytes the
// first whole characters of that in 46 bytes, "%-" and a digest of the name.
#pragma once

#include <windows.h>

#include <cstdlib>
#include <string>

namespace ProductNameTable {

struct Case {
  const wchar_t* name;
  const char* cp1252;
  const char* cp950;
  const char* cp949;
  // The spelling depends on the whole name (its length, its last character,
  // its shape): a test runs the name as it is, not with a suffix of its own.
  bool whole = false;
};

const Case kCases[] = {
    {L"Velmor", "Velmor", "Velmor", "Velmor"},
    // Latin-1: only 1252 holds it.
    {L"Caf\u00E9", "Caf\xE9", "Caf%C3%A9", "Caf%C3%A9"},
    // Simplified Chinese: outside all three.
    {L"\u5929\u9F99\u516B\u90E8", "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8",
     "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8", "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8"},
    {L"\u6E38\u620F", "%E6%B8%B8%E6%88%8F", "%E6%B8%B8%E6%88%8F", "%E6%B8%B8%E6%88%8F"},
    // Hangul: 949 holds it.
    {L"\uAC8C\uC784", "%EA%B2%8C%EC%9E%84", "%EA%B2%8C%EC%9E%84", "\xB0\xD4\xC0\xD3"},
    // Traditional Chinese: 950 holds it.
    {L"\u904A\u6232", "%E9%81%8A%E6%88%B2", "\xB9" "C\xC0\xB8", "%E9%81%8A%E6%88%B2"},
    // In 950 the first letter's second byte is '\': no file name can hold
    // that spelling. 949 holds both letters as Hanja.
    {L"\u529F\u592B", "%E5%8A%9F%E5%A4%AB", "%E5%8A%9F%E5%A4%AB", "\xCD\xED\xDC\xFD"},
    // '%' always takes the encoded spelling, so no exact one can meet it.
    {L"100% Velmor", "100%25 Velmor", "100%25 Velmor", "100%25 Velmor"},
    // A look-alike ("Velmar") in 1252 is no spelling.
    {L"Velm\u0101r", "Velm%C4%81r", "Velm%C4%81r", "Velm%C4%81r"},
    // Full-width letters: 1252 would take the look-alikes "Velmor", which is
    // another product's folder; 950 and 949 hold them as letters of their own.
    {L"\uFF36\uFF45\uFF4C\uFF4D\uFF4F\uFF52",
     "%EF%BC%B6%EF%BD%85%EF%BD%8C%EF%BD%8D%EF%BD%8F%EF%BD%92",
     "\xA2\xE4\xA2\xED\xA2\xF4\xA2\xF5\xA2\xF7\xA2\xFA",
     "\xA3\xD6\xA3\xE5\xA3\xEC\xA3\xED\xA3\xEF\xA3\xF2"},
    // An invisible letter makes another name, never the visible one's folder.
    {L"Velmor\uFEFF", "Velmor%EF%BB%BF", "Velmor%EF%BB%BF", "Velmor%EF%BB%BF"},
    // ASCII around letters only 950 holds.
    {L"Velmor \u904A\u6232 2", "Velmor %E9%81%8A%E6%88%B2 2", "Velmor \xB9" "C\xC0\xB8 2",
     "Velmor %E9%81%8A%E6%88%B2 2"},
    // Real names that once found no folder: longer than a folder name may
    // be where the code page does not hold them, so shortened there, each
    // to a folder of its own.
    {L"\u5929\u9F99\u516B\u90E8\u4E4B\u98CE\u4E91\u518D\u8D77",
     "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8%E4%B9%8B%-6D6D08F00210A5A9447AB5C6FDA5A3CF",
     "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8%E4%B9%8B%-6D6D08F00210A5A9447AB5C6FDA5A3CF",
     "%E5%A4%A9%E9%BE%99%E5%85%AB%E9%83%A8%E4%B9%8B%-6D6D08F00210A5A9447AB5C6FDA5A3CF", true},
    {L"\uB9AC\uB2C8\uC9C0\uD074\uB798\uC2DD\uC5D0\uB514\uC158",
     "%EB%A6%AC%EB%8B%88%EC%A7%80%ED%81%B4%EB%9E%98%-BE3E63AA29F5BBC8345D36A2B9248A74",
     "%EB%A6%AC%EB%8B%88%EC%A7%80%ED%81%B4%EB%9E%98%-BE3E63AA29F5BBC8345D36A2B9248A74",
     "\xB8\xAE\xB4\xCF\xC1\xF6\xC5\xAC\xB7\xA1\xBD\xC4\xBF\xA1\xB5\xF0\xBC\xC7", true},
    {L"\u041F\u043E\u0432\u0435\u043B\u0438\u0442\u0435\u043B\u044C "
     L"\u0434\u0440\u0430\u043A\u043E\u043D\u043E\u0432",
     "%D0%9F%D0%BE%D0%B2%D0%B5%D0%BB%D0%B8%D1%82%-77F4A89E2719901D1534F9436F8A05A4",
     "%D0%9F%D0%BE%D0%B2%D0%B5%D0%BB%D0%B8%D1%82%-77F4A89E2719901D1534F9436F8A05A4",
     "\xAC\xB1\xAC\xE0\xAC\xD3\xAC\xD6\xAC\xDD\xAC\xDA\xAC\xE4\xAC\xD6\xAC\xDD\xAC\xEE "
     "\xAC\xD5\xAC\xE2\xAC\xD1\xAC\xDC\xAC\xE0\xAC\xDF\xAC\xE0\xAC\xD3", true},
    // Nineteen Greek letters with accents that neither 950 nor 949 holds.
    {L"\u039F\u03B9 \u0398\u03C1\u03CD\u03BB\u03BF\u03B9 \u03C4\u03C9\u03BD "
     L"\u039F\u03BB\u03C5\u03BC\u03C0\u03AF\u03C9\u03BD",
     "%CE%9F%CE%B9 %CE%98%CF%81%CF%8D%CE%BB%CE%BF%-A2DC4F7BA428FA5567DD934EBDC1046E",
     "%CE%9F%CE%B9 %CE%98%CF%81%CF%8D%CE%BB%CE%BF%-A2DC4F7BA428FA5567DD934EBDC1046E",
     "%CE%9F%CE%B9 %CE%98%CF%81%CF%8D%CE%BB%CE%BF%-A2DC4F7BA428FA5567DD934EBDC1046E", true},
    // ".." inside a name reaches nowhere once no separator can be in it.
    {L"Velmor..Online", "Velmor..Online", "Velmor..Online", "Velmor..Online"},
    // Windows drops a last '.' or ' ': the name with it is spelled so that
    // the two are two folders.
    {L"Velmor Inc.", "Velmor Inc%2E", "Velmor Inc%2E", "Velmor Inc%2E", true},
    {L"Velmor Inc", "Velmor Inc", "Velmor Inc", "Velmor Inc", true},
    // A letter whose encoded spelling holds what the command interpreter
    // reads as a variable ("%CD%").
    {L"\u0370Velmor", "%CD%B0Velmor", "%CD%B0Velmor", "%CD%B0Velmor"},
    // The shape of a short name Windows may have made up for another folder
    // ("KVTPLA~1" for the plug-ins' "kvtplayer"): its '~' is encoded. A
    // longer name with a '~' is no such name.
    {L"Velmor~1", "Velmor%7E1", "Velmor%7E1", "Velmor%7E1", true},
    {L"KVTPLA~1", "KVTPLA%7E1", "KVTPLA%7E1", "KVTPLA%7E1", true},
    {L"Velmor~Online", "Velmor~Online", "Velmor~Online", "Velmor~Online"},
    // 81 bytes encoded, 25 exactly in 950 and 949.
    {L"Velmor\u904A\u904A\u904A\u904A\u904A\u904A\u904A\u904Axxx",
     "Velmor%E9%81%8A%E9%81%8A%E9%81%8A%E9%81%8A%-B7AF6D11EFE14959C04CE83AF936203B",
     "Velmor\xB9" "C\xB9" "C\xB9" "C\xB9" "C\xB9" "C\xB9" "C\xB9" "C\xB9" "Cxxx",
     "Velmor\xEB\xB4\xEB\xB4\xEB\xB4\xEB\xB4\xEB\xB4\xEB\xB4\xEB\xB4\xEB\xB4xxx", true},
    // Forty letters 950 and 949 hold in two bytes each: 80 bytes, as long as
    // a folder name may be there; with one more byte in front, 81, shortened
    // after whole letters (45 bytes, as the next one would pass 46).
    {L"\u5929\u5730\u7384\u9EC3\u5B87\u5B99\u6D2A\u8352\u65E5\u6708\u76C8\u8FB0\u5BBF\u5217"
     L"\u5F35\u5BD2\u4F86\u6691\u5F80\u79CB\u6536\u51AC\u85CF\u9918\u6210\u6B72\u5F8B\u5442"
     L"\u8ABF\u967D\u96F2\u9A30\u81F4\u96E8\u9732\u7D50\u971C\u91D1\u751F\u9E97",
     "%E5%A4%A9%E5%9C%B0%E7%8E%84%E9%BB%83%E5%AE%87%-C53F11C3F8CBC4BE2CD7FF93D4FE0186",
     "\xA4\xD1\xA6" "a\xA5\xC8\xB6\xC0\xA6t\xA9z\xACx\xAF\xEE\xA4\xE9\xA4\xEB\xAC\xD5\xA8\xB0"
     "\xB1J\xA6" "C\xB1i\xB4H\xA8\xD3\xB4\xBB\xA9\xB9\xAC\xEE\xA6\xAC\xA5V\xC2\xC3\xBEl\xA6\xA8"
     "\xB7\xB3\xAB\xDF\xA7" "f\xBD\xD5\xB6\xA7\xB6\xB3\xC4\xCB\xADP\xAB" "B\xC5S\xB5\xB2\xC1\xF7"
     "\xAA\xF7\xA5\xCD\xC4R",
     "\xF4\xB8\xF2\xA2\xFA\xDC\xFC\xDC\xE9\xD4\xF1\xB5\xFB\xF3\xFC\xD8\xEC\xED\xEA\xC5\xE7\xC3"
     "\xF2\xE3\xE2\xD6\xD6\xAA\xED\xE5\xF9\xCE\xD5\xCE\xDF\xF4\xE8\xD9\xF5\xD5\xE2\xA5\xD4\xCF"
     "\xED\xFA\xE6\xAE\xE0\xF7\xE1\xA8\xD7\xC8\xD5\xE5\xF0\xE0\xE5\xD5\xEA\xA3\xD4\xF9\xF6\xC8"
     "\xE9\xEB\xD6\xDA\xCC\xBF\xDF\xDC\xD1\xD1\xDF\xE6\xD5\xF2", true},
    {L"x\u5929\u5730\u7384\u9EC3\u5B87\u5B99\u6D2A\u8352\u65E5\u6708\u76C8\u8FB0\u5BBF\u5217"
     L"\u5F35\u5BD2\u4F86\u6691\u5F80\u79CB\u6536\u51AC\u85CF\u9918\u6210\u6B72\u5F8B\u5442"
     L"\u8ABF\u967D\u96F2\u9A30\u81F4\u96E8\u9732\u7D50\u971C\u91D1\u751F\u9E97",
     "x%E5%A4%A9%E5%9C%B0%E7%8E%84%E9%BB%83%E5%AE%87%-3BA63F6A679C4FE701C647055A283E05",
     "x\xA4\xD1\xA6" "a\xA5\xC8\xB6\xC0\xA6t\xA9z\xACx\xAF\xEE\xA4\xE9\xA4\xEB\xAC\xD5\xA8\xB0"
     "\xB1J\xA6" "C\xB1i\xB4H\xA8\xD3\xB4\xBB\xA9\xB9\xAC\xEE\xA6\xAC\xA5V"
     "%-3BA63F6A679C4FE701C647055A283E05",
     "x\xF4\xB8\xF2\xA2\xFA\xDC\xFC\xDC\xE9\xD4\xF1\xB5\xFB\xF3\xFC\xD8\xEC\xED\xEA\xC5\xE7\xC3"
     "\xF2\xE3\xE2\xD6\xD6\xAA\xED\xE5\xF9\xCE\xD5\xCE\xDF\xF4\xE8\xD9\xF5\xD5\xE2\xA5\xD4\xCF"
     "%-3BA63F6A679C4FE701C647055A283E05", true},
    // ASCII of 80 letters, and two of 81 that differ only past the part a
    // shortened spelling keeps.
    {L"Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XI",
     "Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XI",
     "Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XI",
     "Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XI", true},
    {L"Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XII",
     "Velmor Online - Chronicles of the Northern Kin%-A933C26F8B341187E40409BA4EA0D538",
     "Velmor Online - Chronicles of the Northern Kin%-A933C26F8B341187E40409BA4EA0D538",
     "Velmor Online - Chronicles of the Northern Kin%-A933C26F8B341187E40409BA4EA0D538", true},
    {L"Velmor Online - Chronicles of the Northern Kingdoms and the Seven Lost Cities XIV",
     "Velmor Online - Chronicles of the Northern Kin%-8B575AF854FB09E35A20249FC42D90F5",
     "Velmor Online - Chronicles of the Northern Kin%-8B575AF854FB09E35A20249FC42D90F5",
     "Velmor Online - Chronicles of the Northern Kin%-8B575AF854FB09E35A20249FC42D90F5", true},
};

// The name a test of a program runs for the case: the name with the test's
// own suffix (so that runs side by side in one prefix use folders and
// registry values of their own), or the name as it is for a whole one.
inline std::wstring TestName(const Case& c, const std::wstring& suffix) {
  return c.whole ? std::wstring(c.name) : c.name + suffix;
}

// Held by a test of a program while it uses the folder and the registry
// value of a whole name, which runs of other programs and code pages in the
// same prefix would use too.
class WholeNameLock {
 public:
  WholeNameLock() : mutex_(CreateMutexW(nullptr, FALSE, L"velmor-product-name-table")) {
    const DWORD waited = mutex_ != nullptr ? WaitForSingleObject(mutex_, 120000) : WAIT_FAILED;
    held_ = waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED;
  }
  ~WholeNameLock() {
    if (held_) ReleaseMutex(mutex_);
    if (mutex_ != nullptr) CloseHandle(mutex_);
  }
  WholeNameLock(const WholeNameLock&) = delete;
  WholeNameLock& operator=(const WholeNameLock&) = delete;

  bool Held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// The code page a run was started for (VELMOR_TEST_ANSI_CODE_PAGE), 0 when
// it names none.
inline unsigned RequestedCodePage() {
  const char* value = std::getenv("VELMOR_TEST_ANSI_CODE_PAGE");
  return value ? static_cast<unsigned>(std::strtoul(value, nullptr, 10)) : 0;
}

// The case's spelling in the code page of this process; null for a code page
// the table has no column for, and in a run that did not get the code page
// it was started for.
inline const char* Spelling(const Case& c) {
  const unsigned requested = RequestedCodePage();
  if (requested != 0 && requested != GetACP()) return nullptr;
  switch (GetACP()) {
    case 1252: return c.cp1252;
    case 950: return c.cp950;
    case 949: return c.cp949;
    default: return nullptr;
  }
}

// The spelling of TestName(c, suffix), whose suffix is ASCII; empty where
// Spelling is null.
inline std::string TestSpelling(const Case& c, const std::string& suffix) {
  const char* spelling = Spelling(c);
  if (spelling == nullptr) return std::string();
  return c.whole ? std::string(spelling) : spelling + suffix;
}

}  // namespace ProductNameTable
