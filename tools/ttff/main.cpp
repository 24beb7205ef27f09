// starvane-ttff: time to first fix over many starts of a receiver (see --help).
//
// The port is chosen and opened as the program does it, the start command is
// written as its command writer writes, and what the receiver says goes
// through the program's own sentence handling in a main window that is never
// shown. Each start is timed from the command's last byte.
#include "Campaign.h"
#include "CampaignPortIo.h"
#include "PortChoice.h"
#include "Report.h"
#include "StartCommand.h"
#include "TtffOptions.h"
#include "TtffText.h"

constexpr int EXIT_ALL_FIXED = 0;
constexpr int EXIT_SOME_FAILED = 1;
constexpr int EXIT_USAGE_OR_PORT = 2;

static BOOL WINAPI OnConsoleControl(DWORD event) {
    static volatile LONG s_bAsked = 0;
    // A second Ctrl+C ends the program at once, as without a handler.
    if (InterlockedExchange(&s_bAsked, 1)) return FALSE;
    CCampaign::Stop();
    return TRUE;
}

static int Fail(const std::string& message) {
    PutErr("starvane-ttff: " + message + "\n");
    return EXIT_USAGE_OR_PORT;
}

// An output file, created before the campaign so that a wrong path is
// reported before anything is measured.
struct OutputFile {
    LPCWSTR path = nullptr;
    HANDLE handle = INVALID_HANDLE_VALUE;
    ~OutputFile() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
    bool Create(LPCWSTR name) {
        path = name;
        if (!name) return true;
        handle = CreateFileW(name, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
        return handle != INVALID_HANDLE_VALUE;
    }
    bool Write(const std::string& text) {
        if (!path) return true;
        if (WriteText(handle, text)) return true;
        PutErr("starvane-ttff: cannot write " + Utf8(path) + "\n");
        return false;
    }
};

// --list: the ports present, one a line; none found is said on standard
// error, so that a script sees the difference from a port list it can use.
static int ListAllPorts() {
    const std::vector<PortText> ports = ListPorts();
    if (ports.empty()) {
        PutErr("starvane-ttff: no serial ports found\n");
        return EXIT_USAGE_OR_PORT;
    }
    for (const auto& port : ports)
        PutOut(Utf8(port.c_str()) + "\n");
    return EXIT_ALL_FIXED;
}

extern "C" int wmain(int argc, WCHAR* argv[]) {
    TtffOptions options;
    std::string error;
    if (!ParseOptions(argc, argv, &options, &error)) {
        PutErr("starvane-ttff: " + error + "\n" + UsageText());
        return EXIT_USAGE_OR_PORT;
    }
    if (options.help) {
        PutOut(UsageText());
        return EXIT_ALL_FIXED;
    }

    WCHAR szCommand[START_COMMAND_CHARS];
    if (!CompleteSentence(options.command ? options.command
                                          : ProtocolStartCommand(options.protocol, options.start),
                          szCommand))
        return Fail("the command is longer than " + std::to_string(START_COMMAND_CHARS - 1) +
                    " characters");

    if (options.list) return ListAllPorts();

    // The program's own receiver session decodes what the receiver says.
    CReceiverSession session;
    CampaignPort port;
    // Whichever way the run ends, the port is closed.
    struct Cleanup {
        CampaignPort& port;
        ~Cleanup() { CloseCampaignPort(port); }
    } cleanup{port};

    port.baud = options.baud;
    PortText description;
    // A receiver on the network is named by its address, tcp://HOST:PORT.
    if (IsNetworkText(options.port)) {
        if (!NetworkPortText(options.port, port.szLinkName, MAX_PATH))
            return Fail("expected tcp://HOST:PORT, not " + Utf8(options.port));
        port.name = Utf8(port.szLinkName);
    } else {
        if (!ChoosePort(options.port, ListPorts(), port.szLinkName, &description, &error))
            return Fail(error);
        port.name = Utf8(port.szLinkName + 4);
    }
    const std::string named =
        port.name + (description.empty() ? "" : " (" + Utf8(description.c_str()) + ")");
    if (!OpenCampaignPort(port, &error)) return Fail("cannot open " + named + ": " + error);

    OutputFile csv, svg;
    if (!csv.Create(options.csvPath)) return Fail("cannot create " + Utf8(options.csvPath));
    if (!svg.Create(options.svgPath)) return Fail("cannot create " + Utf8(options.svgPath));

    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    CCampaign campaign(options, session, port, szCommand);
    const std::vector<RunRecord> runs = campaign.Run();

    CampaignInfo info;
    info.port = port.name;
    info.description = Utf8(description.c_str());
    info.baud = options.baud;
    info.start = options.command ? "custom" : StartName(options.start);
    info.protocol = options.command ? "command" : ProtocolName(options.protocol);
    info.command = Utf8(szCommand);
    info.criterion = CriterionName(options.criterion);
    info.runsAsked = options.runs;
    info.interrupted = campaign.Interrupted();
    info.msElapsed = campaign.ElapsedMs();
    info.msTimeout = options.timeoutMs;
    info.msSettle = options.settleMs;

    PutOut(options.json ? JsonText(info, runs) : SummaryTable(info, runs));
    bool written = csv.Write(CsvText(runs));
    written = svg.Write(SvgText(info, runs)) && written;
    if (!written) return EXIT_USAGE_OR_PORT;
    for (const RunRecord& r : runs)
        if (!r.bFixed) return EXIT_SOME_FAILED;
    return EXIT_ALL_FIXED;
}
