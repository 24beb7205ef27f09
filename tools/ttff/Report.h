// What a campaign leaves behind: the summary table, one CSV row per start,
// JSON of the summary and the starts, and an SVG picture of them.
#pragma once

#include "Campaign.h"

#include <string>
#include <vector>

struct CampaignInfo {
    std::string port;        // COM7
    std::string description; // the port list's item, when listed
    DWORD baud = 0;
    std::string start;     // cold, warm, hot, factory
    std::string protocol;  // mtk, sirf, or "command"
    std::string command;   // the sentence sent
    std::string criterion; // fix, 3d, hdop:X, sats:N
    LONG runsAsked = 0;
    BOOL interrupted = FALSE;
    DWORD msElapsed = 0;
    DWORD msTimeout = 0;
    DWORD msSettle = 0;
};

std::string SummaryTable(const CampaignInfo& info, const std::vector<RunRecord>& runs);
std::string CsvText(const std::vector<RunRecord>& runs);
std::string JsonText(const CampaignInfo& info, const std::vector<RunRecord>& runs);
std::string SvgText(const CampaignInfo& info, const std::vector<RunRecord>& runs);
