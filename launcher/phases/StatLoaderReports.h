// The phases' reports in the launcher: one-time events through ReportStat
// (the run state in the product's local data folder, the configured
// statistics URL), dispatch reports as posts of the launcher's report client.
#pragma once

#include "HttpClient.h"
#include "ILoaderReports.h"
#include "StatReporter.h"

class StatLoaderReports : public ILoaderReports {
 public:
  bool ReportStat(const char* name, int type) override { return ::ReportStat(name, type); }
  void Post(const std::string& url, const std::string& body) override {
    g_httpClient.Post(url.c_str(), body.c_str());
  }
};
