// The signal observer on the receiver captures and on small streams:
// its satellites and signals are those the GSV sentences list, its counters
// equal counts made here from the bytes, its history keeps one sample a
// second for 15 minutes.
#include <gtest/gtest.h>

#include "WideText.h"
#include "nmea/LineAssembler.h"
#include "nmea/SignalObserver.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using testsupport::signExtended;

namespace {

std::string logPath(const std::string& name) {
    return std::string(STARVANE_CAPTURES_DIR) + "/" + name;
}

// The lines of a capture as the reader cuts them, each as the bytes received.
std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string bytes = all.str();
    std::vector<std::string> lines;
    CLineAssembler assembler;
    assembler.Feed(reinterpret_cast<const BYTE*>(bytes.data()), bytes.size(),
                   [&](LPCWSTR line, int length) {
                       std::string received;
                       for (int i = 0; i < length; i++)
                           received += static_cast<char>(line[i]); // the unit's low byte
                       lines.push_back(received);
                   });
    return lines;
}

void feed(CSignalObserver& obs, const std::string& line, DWORD tick) {
    std::u16string w = signExtended(line);
    obs.Observe(reinterpret_cast<LPCWSTR>(w.c_str()), static_cast<int>(w.size()), tick);
}

std::string body(const std::string& line) {
    std::string b = line;
    while (!b.empty() && (b.back() == '\r' || b.back() == '\n'))
        b.pop_back();
    return b;
}

// The sentence without its leading '$'s, and whether its checksum is right.
bool checksumGood(const std::string& line, std::string* sentence) {
    std::string b = body(line);
    size_t a = 0;
    while (a < b.size() && b[a] == '$')
        ++a;
    if (b.size() < 3 || b[b.size() - 3] != '*' || (a == 0 && b[0] != '!')) return false;
    const size_t from = a ? a : 1;
    if (from > b.size() - 3) return false;
    int x = 0;
    for (size_t i = from; i < b.size() - 3; ++i)
        x ^= static_cast<unsigned char>(b[i]);
    const std::string hex = b.substr(b.size() - 2);
    if (!isxdigit(static_cast<unsigned char>(hex[0])) ||
        !isxdigit(static_cast<unsigned char>(hex[1])))
        return false;
    *sentence = b.substr(from, b.size() - 3 - from);
    return std::strtol(hex.c_str(), nullptr, 16) == x;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::string f;
    std::istringstream in(s);
    while (std::getline(in, f, ','))
        out.push_back(f);
    if (!s.empty() && s.back() == ',') out.push_back("");
    return out;
}

// Systems of the talkers in the captures; GP also carries SBAS and QZSS.
int systemOf(const std::string& talker, int* n) {
    if (talker == "GP") {
        if ((*n >= 33 && *n <= 64) || (*n >= 120 && *n <= 158)) return SIGSYS_SBAS;
        if (*n >= 193 && *n <= 202) return *n -= 192, SIGSYS_QZSS;
        return SIGSYS_GPS;
    }
    if (talker == "GL") return *n = *n > 64 ? *n - 64 : *n, SIGSYS_GLONASS;
    // Some receivers number Galileo from 101 and BeiDou from 201.
    if (talker == "GA") return *n = *n > 100 ? *n - 100 : *n, SIGSYS_GALILEO;
    if (talker == "GB" || talker == "BD") return *n = *n > 200 ? *n - 200 : *n, SIGSYS_BEIDOU;
    if (talker == "QZ" || talker == "GQ") return *n = *n > 192 ? *n - 192 : *n, SIGSYS_QZSS;
    return -1;
}

using SatSet = std::map<int, std::set<int>>; // system -> numbers

SatSet observed(const CSignalObserver& obs) {
    SatSet out;
    for (int s = 0; s < SIGSYS_COUNT; ++s)
        for (int n = 1; n < SIG_SAT_NUMBERS; ++n)
            if (obs.InView(s, n)) out[s].insert(n);
    return out;
}

std::map<std::string, std::set<std::string>> signalNames(const CSignalObserver& obs) {
    std::map<std::string, std::set<std::string>> out;
    for (int s = 0; s < SIGSYS_COUNT; ++s)
        for (int id = 0; id < SIG_IDS; ++id)
            if (obs.SignalsSeen(s) & (1u << id)) {
                std::string name;
                for (LPCWSTR p = SignalName(s, id); *p; ++p)
                    name += static_cast<char>(*p);
                std::string sys;
                for (LPCWSTR p = SignalSystemName(s); *p; ++p)
                    sys += static_cast<char>(*p);
                out[sys].insert(name);
            }
    return out;
}

struct CaptureCase {
    const char* file;
    std::map<std::string, std::set<std::string>> signals; // by system, as the GSV ids name them
};

// Multi-GNSS receivers: at the end of every GSV run the satellites in view
// are exactly those the run's GSV sentences listed, system by system, and
// the signals are those their signal ids name.
TEST(SignalObserver, SatellitesAndSignalsAreThoseTheCapturesList) {
    const std::vector<CaptureCase> cases = {
        {"ublox-zed-f9p-nmea.nmea",
         {{"GPS", {"L1 C/A", "L2C-L"}},
          {"GLONASS", {"G1 C/A", "G2 C/A"}},
          {"Galileo", {"E1", "E5b"}},
          {"BeiDou", {"B1I"}}}},
        {"unicore-um621.nmea",
         {{"GPS", {"L1 C/A", "L5-Q"}},
          {"SBAS", {"L1 C/A", "L5-Q"}},
          {"GLONASS", {"G1 C/A"}},
          {"Galileo", {"E1", "E5a"}},
          {"BeiDou", {"B1I", "B2a"}}}},
        {"st-teseo-liv4f.nmea",
         {{"GPS", {"L1 C/A", "L2C-M", "L2C-L", "L5-I", "L5-Q"}},
          {"Galileo", {"E1", "E5a", "E5b"}},
          {"BeiDou", {"B1I", "B1C", "B2a", "B2I"}}}},
        {"quectelLC79D.nmea",
         {{"GPS", {"L1 C/A", "L5-Q"}},
          {"GLONASS", {"G1 C/A"}},
          {"Galileo", {"E1", "E5a"}},
          {"BeiDou", {"B1I"}},
          {"QZSS", {"L1 C/A", "L5-Q"}}}},
    };
    for (const CaptureCase& c : cases) {
        SCOPED_TRACE(c.file);
        CSignalObserver obs;
        const std::vector<std::string> lines = readLines(logPath(c.file));
        ASSERT_FALSE(lines.empty());
        SatSet run;
        bool inRun = false;
        int runsChecked = 0;
        DWORD tick = 1000;
        for (const std::string& line : lines) {
            std::string sentence;
            const bool good = checksumGood(line, &sentence);
            // A damaged GSV sentence neither ends a run nor adds to it.
            const std::string b = body(line);
            const size_t a = b.find_first_not_of('$');
            const bool gsvType = a != std::string::npos && b.compare(a + 2, 4, "GSV,") == 0;
            const bool gsv = good && gsvType;
            if (inRun && !gsvType) {
                feed(obs, line, tick += 10);
                EXPECT_EQ(observed(obs), run) << "after the GSV run ending before line: " << line;
                ++runsChecked;
                run.clear();
                inRun = false;
                continue;
            }
            if (gsv) {
                inRun = true;
                // Blocks of four after the header; a lone last field is the signal id.
                std::vector<std::string> f = split(sentence);
                const size_t blocks = f.size() > 4 ? (f.size() - 4) / 4 : 0;
                for (size_t j = 0; j < blocks; ++j) {
                    const std::string& number = f[4 + 4 * j];
                    if (number.empty()) continue;
                    int n = std::atoi(number.c_str());
                    const int s = systemOf(f[0].substr(0, 2), &n);
                    if (n > 0 && s >= 0) run[s].insert(n);
                }
            }
            feed(obs, line, tick += 10);
        }
        EXPECT_GT(runsChecked, 5);
        EXPECT_EQ(signalNames(obs), c.signals);
    }
}

struct Counts {
    DWORD lines = 0, nonNmea = 0, cut = 0, bad = 0;
    std::map<std::string, DWORD> types;
};

Counts countLines(const std::vector<std::string>& lines) {
    Counts c;
    for (const std::string& line : lines) {
        ++c.lines;
        const std::string b = body(line);
        if (b.size() > 255) ++c.cut;
        if (b.empty() || (b[0] != '$' && b[0] != '!')) {
            ++c.nonNmea;
            continue;
        }
        std::string sentence;
        if (!checksumGood(line, &sentence)) {
            ++c.bad;
            continue; // a damaged line names no type
        }
        const size_t a = b.find_first_not_of('$');
        const std::string address = b.substr(a, b.find_first_of(",*", a) - a);
        if (address.size() >= 5 && address[0] != 'P') ++c.types[address.substr(2)];
    }
    return c;
}

// Every receiver capture (junk, cut and garbled lines among them): the
// counters equal the counts of the lines made here.
TEST(SignalObserver, CountersEqualIndependentCountsOfEveryCapture) {
    DIR* dir = opendir(STARVANE_CAPTURES_DIR);
    ASSERT_NE(dir, nullptr);
    int files = 0;
    DWORD totalBad = 0, totalNonNmea = 0;
    while (dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.substr(name.size() - 5) != ".nmea") continue;
        SCOPED_TRACE(name);
        ++files;
        const std::vector<std::string> lines = readLines(logPath(name));
        const Counts want = countLines(lines);
        CSignalObserver obs;
        DWORD tick = 5;
        for (const std::string& line : lines)
            feed(obs, line, tick += 7);
        EXPECT_EQ(obs.Lines(), want.lines);
        EXPECT_EQ(obs.NonNmeaLines(), want.nonNmea);
        EXPECT_EQ(obs.NmeaLines(), want.lines - want.nonNmea);
        EXPECT_EQ(obs.CutLines(), want.cut);
        EXPECT_EQ(obs.BadChecksums(), want.bad);
        for (const char* type : {"GSV", "GSA", "RMC", "GGA"}) {
            DWORD got = 0;
            for (int i = 0; i < obs.TypeCount(); ++i)
                if (std::u16string(reinterpret_cast<const char16_t*>(obs.Type(i).szName)) ==
                    std::u16string(type, type + 3))
                    got = obs.Type(i).dwCount;
            auto it = want.types.find(type);
            EXPECT_EQ(got, it == want.types.end() ? 0u : it->second) << type;
        }
        totalBad += want.bad;
        totalNonNmea += want.nonNmea;
    }
    closedir(dir);
    EXPECT_GT(files, 40);
    // The captures do hold the faults counted.
    EXPECT_GT(totalBad, 0u);
    EXPECT_GT(totalNonNmea, 0u);
}

std::string nmea(const std::string& b) {
    int x = 0;
    for (char c : b)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return "$" + b + tail;
}

// The receiver's time steps 1 s; a step of 3 s is one gap. Rates follow the
// clock of the ticks, and read 0 once the stream has been silent 2 s.
TEST(SignalObserver, GapsInReceiverTimeAndRates) {
    CSignalObserver obs;
    obs.Reset(9600);
    const char* times[] = {"120000.00", "120001.00", "120002.00", "120005.00", "120006.00"};
    DWORD tick = 10000;
    for (const char* t : times) {
        feed(obs, nmea(std::string("GPRMC,") + t + ",A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A"),
             tick);
        feed(obs,
             nmea(std::string("GPGGA,") + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,"),
             tick + 100);
        tick += 1000;
    }
    EXPECT_EQ(obs.UsualIntervalMs(), 1000u);
    EXPECT_EQ(obs.Gaps(), 1u);
    EXPECT_EQ(obs.LargestGapMs(), 3000u);
    EXPECT_EQ(obs.ReceiverSpanMs(), 6000u);
    EXPECT_EQ(obs.Hdop(), 90);
    EXPECT_EQ(obs.Fix(), FIXKIND_3D);
    // Two lines a second of known length.
    const DWORD perSecond = static_cast<DWORD>(
        nmea("GPRMC,120006.00,A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A").size() +
        nmea("GPGGA,120006.00,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,").size());
    EXPECT_EQ(obs.LinesPerSecond(tick - 900), 2u);
    EXPECT_EQ(obs.BytesPerSecond(tick - 900), perSecond);
    EXPECT_EQ(obs.LinePercent(tick - 900), static_cast<int>(perSecond * 1000 / 9600));
    EXPECT_EQ(obs.SinceLastLine(tick - 900), 0);
    EXPECT_EQ(obs.BytesPerSecond(tick + 2000), 0u);
    EXPECT_EQ(obs.SinceLastLine(tick + 2000), 2900);
}

// One sample per second of the stream; after 20 minutes the ring holds the
// last 15, oldest first, with the counts of that time.
TEST(SignalObserver, HistoryKeepsOneSampleASecondForFifteenMinutes) {
    CSignalObserver obs;
    DWORD tick = 0;
    for (int second = 0; second < 1200; ++second) {
        const std::string used = second < 600 ? "05" : "";
        feed(obs, nmea("GPGSA,A,3,04," + used + ",,,,,,,,,,,2.0,1.0,1.5"), tick);
        feed(obs, nmea("GPGSV,1,1,02,04,40,100,35,05,20,200,25"), tick + 10);
        feed(obs, nmea("GPRMC,120000.00,A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A"), tick + 20);
        tick += 1000;
    }
    ASSERT_EQ(obs.SampleCount(), SIG_HISTORY);
    const SignalSample& newest = obs.Sample(SIG_HISTORY - 1);
    const SignalSample& oldest = obs.Sample(0);
    EXPECT_EQ(newest.dwTick - oldest.dwTick, (SIG_HISTORY - 1) * 1000u);
    EXPECT_EQ(newest.inView[SIGSYS_GPS], 2);
    EXPECT_EQ(newest.used[SIGSYS_GPS], 1);
    EXPECT_EQ(newest.meanUsed, 35);
    EXPECT_EQ(newest.wHdop, 100);
    EXPECT_EQ(newest.wPdop, 200);
    EXPECT_EQ(newest.fix, FIXKIND_3D);
    // 20 minutes ago both were used; the oldest sample kept is from minute 5,
    // when both still were.
    EXPECT_EQ(oldest.used[SIGSYS_GPS], 2);
    EXPECT_EQ(oldest.meanUsed, 30);
    obs.Reset(0);
    EXPECT_EQ(obs.SampleCount(), 0);
    EXPECT_EQ(obs.Lines(), 0u);
    EXPECT_EQ(obs.CountInView(SIGSYS_GPS), 0);
}

// Labels and names of the systems' own numberings.
TEST(SignalObserver, LabelsAndSignalNames) {
    struct {
        const char* line;
        int system, number;
        const char* label;
        const char* signal;
    } cases[] = {
        {"GAGSV,1,1,01,05,40,100,35,7", SIGSYS_GALILEO, 5, "E05", "E1"},
        {"GAGSV,1,1,01,305,40,100,35,1", SIGSYS_GALILEO, 5, "E05", "E5a"},
        {"GBGSV,1,1,01,12,40,100,35,5", SIGSYS_BEIDOU, 12, "C12", "B2a"},
        {"GPGSV,1,1,01,46,40,100,35,1", SIGSYS_SBAS, 46, "S133", "L1 C/A"},
        {"GLGSV,1,1,01,70,40,100,35,3", SIGSYS_GLONASS, 6, "R06", "G2 C/A"},
        {"GIGSV,1,1,01,03,40,100,35,1", SIGSYS_NAVIC, 3, "I03", "L5"},
        {"GPGSV,1,1,01,194,40,100,35", SIGSYS_QZSS, 2, "J02", "L1 C/A"},
        {"GNGSV,1,1,01,405,40,100,35", SIGSYS_BEIDOU, 5, "C05", "B1I"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        CSignalObserver obs;
        feed(obs, nmea(c.line), 0);
        feed(obs, nmea("GPGGA,120000.00,,,,,0,00,,,M,,M,,"), 1);
        ASSERT_TRUE(obs.InView(c.system, c.number));
        EXPECT_EQ(obs.Sat(c.system, c.number).nElevation, 40);
        WCHAR label[16];
        SignalSatLabel(c.system, c.number, label, 16);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(label)), signExtended(c.label));
        int id = 0;
        while (id < SIG_IDS && obs.SignalValue(c.system, c.number, id) != 35)
            ++id;
        ASSERT_LT(id, SIG_IDS);
        EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(SignalName(c.system, id))),
                  signExtended(c.signal));
    }
}

} // namespace

// BeiDou under the talker PQ (with its signal id and system id fields): the
// satellites are BeiDou C02-C07, not GPS 02-07, and the sentences count as
// GSV and GSA.
TEST(SignalObserver, PqTalkerIsBeiDou) {
    CSignalObserver obs;
    obs.Reset(0);
    feed(obs, nmea("PQGSV,1,1,04,02,20,116,30,03,,,,05,34,137,41,07,06,045,,0,4"), 1000);
    feed(obs, nmea("PQGSA,A,3,02,05,,,,,,,,,,,1.8,1.0,1.5,4"), 1100);
    EXPECT_EQ(obs.CountInView(SIGSYS_BEIDOU), 4);
    EXPECT_EQ(obs.CountUsed(SIGSYS_BEIDOU), 2);
    EXPECT_EQ(obs.CountInView(SIGSYS_GPS), 0);
    EXPECT_EQ(obs.SignalValue(SIGSYS_BEIDOU, 5, 0), 41);
    EXPECT_TRUE(obs.Used(SIGSYS_BEIDOU, 2));
    std::set<std::string> types;
    for (int i = 0; i < obs.TypeCount(); ++i) {
        std::string name;
        for (LPCWSTR p = obs.Type(i).szName; *p; ++p)
            name += static_cast<char>(*p);
        types.insert(name);
    }
    EXPECT_EQ(types, (std::set<std::string>{"GSV", "GSA"}));
}

// The history takes each system's last complete cycle: a damaged GSA, a
// damaged or missing GSV message, a garbled sentence type, none of them
// throws a system's counts to zero for a second. A system that stops
// reads 0 once three of its intervals have passed.
TEST(SignalObserver, HistoryHoldsEachSystemsLastCompleteCycle) {
    // One epoch a second: RMC, one GSA per system (GPS 6 used, GLONASS 2),
    // GPS in view in a group of three messages (9), GLONASS in one (3).
    auto epoch = [](int e) {
        const std::string t = "1200" + std::string(e < 10 ? "0" : "") + std::to_string(e) + ".00";
        return std::vector<std::string>{
            nmea("GNRMC," + t + ",A,4807.038,N,01131.000,E,0.0,0.0,010120,,,A"),
            nmea("GNGSA,A,3,01,02,03,04,05,06,,,,,,,1.8,1.0,1.5,1"),
            nmea("GNGSA,A,3,65,66,,,,,,,,,,,1.8,1.0,1.5,2"),
            nmea("GPGSV,3,1,09,01,40,050,41,02,40,100,42,03,40,150,43,04,40,200,44"),
            nmea("GPGSV,3,2,09,05,40,250,45,06,40,300,46,07,10,010,20,08,10,020,21"),
            nmea("GPGSV,3,3,09,09,10,030,22"),
            nmea("GLGSV,1,1,03,65,30,040,35,66,30,080,36,67,05,120,"),
        };
    };
    auto damage = [](std::string line) { // a wrong checksum
        line[line.size() - 3] = line[line.size() - 3] == '0' ? '1' : '0';
        return line;
    };
    struct Case {
        const char* name;
        std::function<void(int e, std::vector<std::string>& lines)> change;
        // GLONASS per sample from the second on; empty: always 3 in view, 2 used
        std::vector<int> glonassInView, glonassUsed;
        // When epoch e arrives (ms); none: 1000 e.
        std::function<DWORD(int e)> arrives = nullptr;
    };
    const Case cases[] = {
        {"whole", [](int, std::vector<std::string>&) {}, {}, {}},
        {"damaged GSA",
         [&](int e, std::vector<std::string>& l) {
             if (e == 4) l[1] = damage(l[1]);
         },
         {},
         {}},
        {"damaged middle GSV message",
         [&](int e, std::vector<std::string>& l) {
             if (e == 4) l[4] = damage(l[4]);
         },
         {},
         {}},
        {"group cut short",
         [](int e, std::vector<std::string>& l) {
             if (e == 4) l.erase(l.begin() + 5);
         },
         {},
         {}},
        {"garbled sentence type",
         [](int e, std::vector<std::string>& l) {
             if (e == 4) l[4].replace(3, 3, "6SV");
         },
         {},
         {}},
        {"damaged single-message group",
         [&](int e, std::vector<std::string>& l) {
             if (e == 4) l[6] = damage(l[6]);
         },
         {},
         {}},
        {"system that stops",
         [](int e, std::vector<std::string>& l) {
             if (e >= 5) l.erase(l.begin() + 6), l.erase(l.begin() + 2);
         },
         {3, 3, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0},
         {2, 2, 2, 2, 2, 0, 0, 0, 0, 0, 0, 0}},
        // The receiver stalls for two seconds and then sends what it held in
        // one burst: the cycles of the burst come a few ms apart, which must
        // not make a system look like one whose usual interval is that short.
        {"catching up after a stall",
         [](int, std::vector<std::string>&) {},
         {},
         {},
         [](int e) { return e == 5 || e == 6 ? DWORD(6800 + 100 * (e - 5)) : DWORD(1000 * e); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSignalObserver obs;
        obs.Reset(0);
        for (int e = 1; e <= 14; ++e) {
            std::vector<std::string> lines = epoch(e);
            c.change(e, lines);
            for (size_t i = 0; i < lines.size(); ++i)
                feed(obs, lines[i],
                     (c.arrives ? c.arrives(e) : 1000 * e) + 10 * static_cast<DWORD>(i));
        }
        ASSERT_EQ(obs.SampleCount(), 13);
        for (int i = 1; i < obs.SampleCount(); ++i) {
            const SignalSample& s = obs.Sample(i);
            SCOPED_TRACE("sample at " + std::to_string(s.dwTick));
            EXPECT_EQ(s.inView[SIGSYS_GPS], 9);
            EXPECT_EQ(s.used[SIGSYS_GPS], 6);
            EXPECT_EQ(s.meanSignal[SIGSYS_GPS], (41 + 42 + 43 + 44 + 45 + 46 + 20 + 21 + 22) / 9);
            const bool stops = !c.glonassInView.empty();
            EXPECT_EQ(s.inView[SIGSYS_GLONASS], stops ? c.glonassInView[i - 1] : 3);
            EXPECT_EQ(s.used[SIGSYS_GLONASS], stops ? c.glonassUsed[i - 1] : 2);
        }
    }
}

// A GSV with a right checksum but without its group's total and number
// fields (found by the fuzzer: the group check read past the fields found).
TEST(SignalObserver, GsvWithoutGroupFieldsIsNoGroup) {
    CSignalObserver obs;
    obs.Reset(0);
    for (const char* line : {"GPGSV", "GPGSV,3", "GPGSV,", "GLGSV,1,1,01,65,30,040,35"})
        feed(obs, nmea(line), 1000);
    EXPECT_EQ(obs.CountInView(SIGSYS_GLONASS), 1);
    EXPECT_EQ(obs.NmeaLines(), 4u);
}
