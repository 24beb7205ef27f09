// The hub's pieces in-process: RTCM 3 framing, the NTRIP answer, chunked
// bodies and source tables, the caster address, the back-off, and the
// queues that keep readers apart.
#include <gtest/gtest.h>

#include "ByteQueue.h"
#include "HubOptions.h"
#include "HubTestUtil.h"
#include "LineGate.h"
#include "NtripClient.h"
#include "NtripProtocol.h"
#include "Rtcm3.h"

#include <random>
#include <string>
#include <vector>

namespace {

using namespace hub;

// Two checks on crc24q: the fixed check value for the nine ASCII digits, then agreement with the
// helper's bitwise version on 50 random strings.
TEST(Rtcm3Test, ChecksumMatchesTheStandardCheckValueAndTheBitwiseDefinition) {
    const std::string check = "123456789";
    EXPECT_EQ(crc24q(reinterpret_cast<const unsigned char*>(check.data()), check.size()),
              0xCDE703u);
    // A fixed seed gives the same strings on every run, so a failure can be replayed.
    std::mt19937 rng(5);
    for (int i = 0; i < 50; ++i) {
        std::string s;
        // rng() % 300 can be zero, so the empty input is among the 50 cases and lengths run up to
        // 299 bytes.
        for (size_t n = rng() % 300; n; --n)
            s += static_cast<char>(rng());
        EXPECT_EQ(crc24q(reinterpret_cast<const unsigned char*>(s.data()), s.size()),
                  hubtest::slowCrc24q(s));
    }
}

// Whatever pieces the stream comes in and whatever lies between the frames,
// exactly the valid frames come out, whole and in order.
TEST(Rtcm3Test, OnlyWholeValidFramesComeOut) {
    // One seed drives frame types, sizes, corruption and the slice sizes below, so a failing
    // stream can be rebuilt exactly.
    std::mt19937 rng(7);
    std::vector<std::string> valid;
    std::string stream;
    int corrupted = 0;
    for (int i = 0; i < 400; ++i) {
        // Types range from 1000 to 1129 and the size argument from 2 to 301.
        std::string f =
            hubtest::rtcmFrame(1000 + static_cast<int>(rng() % 130), 2 + rng() % 300, rng);
        // Of six outcomes, one corrupts the frame, two put noise before an untouched frame, and
        // three add the frame alone; only frames pushed into valid are expected back.
        switch (rng() % 6) {
        case 0: // a bit flipped inside: dropped
            // The flip lands at index 3 or later, past the three header bytes, so the length still
            // reads right and the frame can only fail on its checksum.
            f[3 + rng() % (f.size() - 3)] ^= static_cast<char>(1 << (rng() % 8));
            ++corrupted;
            stream += f;
            // continue skips the push into valid, so this frame must not come out.
            continue;
        case 1: stream += "\xD3\x40junk"; break;                 // reserved bits set
        case 2: stream += std::string("\r\n\xD3\x00", 4); break; // a preamble with nothing after it
        default: break;
        }
        valid.push_back(f);
        stream += f;
    }
    Rtcm3Framer framer;
    std::vector<std::string> got;
    // Slices of 1 to 700 bytes cut frames at any point, so the framer has to carry a partial frame
    // from one feed call into the next.
    for (size_t at = 0; at < stream.size();) {
        const size_t n = std::min<size_t>(1 + rng() % 700, stream.size() - at);
        for (auto& f : framer.feed(std::string_view(stream).substr(at, n)))
            got.push_back(f);
        at += n;
    }
    // Frames returned by finish() are collected too, so a whole frame held until the end still
    // counts.
    for (auto& f : framer.finish())
        got.push_back(f);
    ASSERT_EQ(got.size(), valid.size());
    for (size_t i = 0; i < got.size(); ++i)
        ASSERT_EQ(got[i], valid[i]) << "frame " << i;
    EXPECT_EQ(framer.frames(), valid.size());
    // GE rather than EQ: the injected junk and lone preambles may also be counted as bad, on top
    // of each flipped frame.
    EXPECT_GE(framer.badFrames(), static_cast<uint64_t>(corrupted));
    uint64_t byType = 0;
    // The per-type counts must sum to the valid frames, so rejected frames are never tallied by
    // type.
    for (const auto& [type, count] : framer.byType())
        byType += count;
    EXPECT_EQ(byType, valid.size());
}

TEST(Rtcm3Test, AFrameCutByTheConnectionsEndIsDropped) {
    std::mt19937 rng(9);
    const std::string a = hubtest::rtcmFrame(1005, 19, rng), b = hubtest::rtcmFrame(1077, 200, rng);
    Rtcm3Framer framer;
    // Only 100 bytes of b arrive, so the framer holds a partial frame and returns nothing yet.
    EXPECT_TRUE(framer.feed(b.substr(0, 100)).empty());
    // finish() ends the connection: the held partial is dropped rather than returned, and
    // cutFrames counts it.
    EXPECT_TRUE(framer.finish().empty());
    // The rest of the cut frame arrives on no connection; the next one is whole.
    const auto out = framer.feed(a);
    // Exactly one frame back shows no leftover bytes of b were joined to a.
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0], a);
    // messageType is static and reads the type from a frame's bytes; a was built with 1005.
    EXPECT_EQ(Rtcm3Framer::messageType(a), 1005);
    EXPECT_EQ(framer.cutFrames(), 1u);
}

TEST(NtripProtocolTest, AnswersAreToldApart) {
    // An ICY head ends at its first line break, so "ICY 200 OK\r\n" gives 12; HTTP and SOURCETABLE
    // heads end after the blank line, so the bare 401 head gives 8+1+3+1+12+2+2 = 29.
    struct Case {
        std::string head;
        NtripAnswer::Kind kind;
        int status;
        bool chunked;
        size_t body; // where the body starts
    } cases[] = {
        {"ICY 200 OK\r\n\xD3", NtripAnswer::Data, 200, false, 12},
        {"HTTP/1.1 200 OK\r\nContent-Type: gnss/data\r\ntransfer-encoding:  Chunked\r\n\r\n",
         NtripAnswer::Data, 200, true, 73},
        {"HTTP/1.1 200 OK\r\nContent-Type: gnss/sourcetable\r\n\r\nSTR;", NtripAnswer::SourceTable,
         200, false, 51},
        {"SOURCETABLE 200 OK\r\nServer: x\r\n\r\nSTR;", NtripAnswer::SourceTable, 200, false, 33},
        {"HTTP/1.1 401 Unauthorized\r\n\r\n", NtripAnswer::Refused, 401, false, 29},
        {"HTTP/1.0 404 Not Found\r\n\r\n", NtripAnswer::Refused, 404, false, 26},
        {"HTTP/1.1 200 OK\r\nServer: x\r\n", NtripAnswer::Incomplete, 0, false, 0},
        {"ICY 200", NtripAnswer::Incomplete, 0, false, 0},
        {"SSH-2.0-OpenSSH\r\n\r\n", NtripAnswer::Garbled, 0, false, 0},
    };
    // Each head goes through parseNtripAnswer on its own; the chunked case spells the header in
    // lower case with two spaces and "Chunked", so that match ignores case and extra blanks.
    for (const auto& c : cases) {
        const NtripAnswer a = parseNtripAnswer(c.head);
        EXPECT_EQ(a.kind, c.kind) << c.head;
        // An HTTP head without its blank line and an ICY line without its break are Incomplete;
        // neither these nor Garbled heads are checked past their kind.
        if (c.kind == NtripAnswer::Incomplete || c.kind == NtripAnswer::Garbled) continue;
        EXPECT_EQ(a.status, c.status) << c.head;
        EXPECT_EQ(a.chunked, c.chunked) << c.head;
        EXPECT_EQ(a.headSize, c.body) << c.head;
    }
}

TEST(NtripProtocolTest, ChunkedBodyInAnyPiecesAndMalformedChunksRefused) {
    std::mt19937 rng(3);
    std::string body, encoded;
    // 200 chunks of 1 to 900 random bytes, so the data holds CR, LF and every other byte value.
    for (int i = 0; i < 200; ++i) {
        std::string chunk;
        for (size_t n = 1 + rng() % 900; n; --n)
            chunk += static_cast<char>(rng());
        body += chunk;
        char size[16];
        // Size lines alternate between lower-case hex and upper-case hex with a ";ext=1"
        // extension, so the decoder must accept both cases and skip the extension.
        snprintf(size, sizeof size, i % 2 ? "%zx" : "%zX;ext=1", chunk.size());
        encoded += std::string(size) + "\r\n" + chunk + "\r\n";
    }
    // The zero-size chunk and the empty line after it end the body.
    encoded += "0\r\n\r\n";
    ChunkDecoder decoder;
    std::string out;
    for (size_t at = 0; at < encoded.size();) {
        // Pieces of 1 to 50 bytes split size lines, CRLFs and data anywhere; every feed must still
        // return true.
        const size_t n = std::min<size_t>(1 + rng() % 50, encoded.size() - at);
        ASSERT_TRUE(decoder.feed(std::string_view(encoded).substr(at, n), &out));
        at += n;
    }
    EXPECT_EQ(out, body);
    // finished() is expected only once the closing zero chunk has been read.
    EXPECT_TRUE(decoder.finished());
    // A non-hex size, data not followed by CRLF, an empty size line and a seven-digit size must
    // each make feed return false.
    for (const char* bad : {"zz\r\n", "5\r\nabcdeXX", "\r\n", "1234567\r\n"}) {
        ChunkDecoder d;
        std::string o;
        EXPECT_FALSE(d.feed(bad, &o)) << bad;
    }
}

TEST(NtripProtocolTest, CasterAddressAndRequestKeepThePasswordOutOfSight) {
    NtripTarget t;
    std::string error;
    // The password holds '@', ':' and '/'; the expected result takes the user up to the first ':'
    // and the host after the last '@'.
    ASSERT_TRUE(parseNtripTarget("ann:p@ss:w/rd@caster.example:2102/MOUNT1", &t, &error)) << error;
    EXPECT_EQ(t.user, "ann");
    EXPECT_EQ(t.password, "p@ss:w/rd");
    EXPECT_EQ(t.host, "caster.example");
    EXPECT_EQ(t.port, 2102);
    EXPECT_EQ(t.mount, "MOUNT1");
    // shown() is the printable form of the target and must not contain the password.
    EXPECT_EQ(t.shown().find("p@ss"), std::string::npos);
    const std::string r = ntripRequest(t, NtripVersion::V2, t.mount);
    EXPECT_NE(r.find("GET /MOUNT1 HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(r.find("Ntrip-Version: Ntrip/2.0\r\n"), std::string::npos);
    // The Basic value is base64 of user and password joined by ':' exactly as typed.
    EXPECT_NE(r.find("Authorization: Basic " + base64("ann:p@ss:w/rd") + "\r\n"),
              std::string::npos);
    // The request ends with an empty line, as an HTTP head needs.
    EXPECT_EQ(r.substr(r.size() - 4), "\r\n\r\n");
    // A fixed input whose encoding ends in "==" checks base64's padding.
    EXPECT_EQ(base64("Aladdin:open sesame"), "QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
    // "caster/" has no port, no credentials and an empty mount; the port falls back to 2101.
    ASSERT_TRUE(parseNtripTarget("caster/", &t, &error));
    EXPECT_EQ(t.port, 2101);
    EXPECT_FALSE(t.hasCredentials);
    // Rejected: no host, port zero, a non-numeric port, and an empty host after '@'.
    for (const char* bad : {"/MOUNT", "host:0/M", "host:x/M", "u:p@:2101/M"})
        EXPECT_FALSE(parseNtripTarget(bad, &t, &error)) << bad;
}

TEST(NtripProtocolTest, SourceTableTellsWhichMountPointsWantAPosition) {
    const std::string table =
        "CAS;caster;2101;x\r\n"
        "STR;NEAR;Near;RTCM 3.2;1005(10);2;GPS+GLO;NET;DE;48.1;11.5;1;0;gen;none;B;N;9600;\r\n"
        "STR;FAR;Far;RTCM 3.3;1077;2;GPS;NET;DE;50.0;8.0;0;0;gen;none;N;N;2400;\r\n"
        "ENDSOURCETABLE\r\n";
    // CAS and ENDSOURCETABLE lines yield no entry; only the two STR lines do.
    const auto e = parseSourceTable(table);
    ASSERT_EQ(e.size(), 2u);
    EXPECT_EQ(e[0].mount, "NEAR");
    // The field after the longitude is 1 for NEAR and 0 for FAR, and only NEAR gets wantsGga.
    EXPECT_TRUE(e[0].wantsGga);
    EXPECT_EQ(e[1].mount, "FAR");
    EXPECT_FALSE(e[1].wantsGga);
}

TEST(NtripProtocolTest, GgaOfAFixedPositionIsAValidFixedSentence) {
    // The epoch seconds fall at 12:00 UTC, and 3723.25 s more is 1 h 2 min 3.25 s, giving
    // 130203.25; 0.8568 degrees is 51.408 minutes, giving 3351.40800,S.
    const std::string gga = makeGga(-33.8568, 151.2153, 42.5, 1714564800.0 + 3723.25);
    // sentence() rebuilds the checksum and line end from the text before '*', so equality proves
    // both are right.
    EXPECT_EQ(gga, hubtest::sentence(gga.substr(0, gga.find('*')))) << gga;
    EXPECT_EQ(gga.substr(0, 32), "$GPGGA,130203.25,3351.40800,S,15");
    EXPECT_TRUE(isFixedGga(gga));
    // Fix quality 0 with empty position fields must not count as fixed.
    EXPECT_FALSE(isFixedGga("$GNGGA,065518.000,,,,,0,00,,,M,,M,,*69\r\n"));
}

TEST(BackoffTest, DoublesUpToTheLongestAndStartsAgainAfterReset) {
    // Each take() returns the current wait and then doubles it, capped at 60: after 32 the next
    // would be 64, so 60 follows.
    Backoff b(1, 60);
    std::vector<double> waits;
    for (int i = 0; i < 9; ++i)
        waits.push_back(b.take());
    EXPECT_EQ(waits, (std::vector<double>{1, 2, 4, 8, 16, 32, 60, 60, 60}));
    // reset() brings the wait back to the first value.
    b.reset();
    EXPECT_EQ(b.take(), 1);
}

// A reader that falls behind loses its oldest bytes, whole lines where it can,
// and the count says how many.
TEST(ReaderQueuesTest, SlowReaderLosesItsOldestLines) {
    ByteQueue q(100);
    std::string all;
    for (int i = 0; i < 30; ++i) {
        const std::string line = "$LINE," + std::to_string(i) + "\r\n";
        q.push(line);
        all += line;
    }
    EXPECT_LE(q.size(), 100u);
    // Kept plus dropped covers all 290 bytes, so every lost byte is counted.
    EXPECT_EQ(q.dropped() + q.size(), all.size());
    const std::string kept(q.front());
    // The kept bytes start at "$LINE,", so the drop stopped on a line boundary.
    EXPECT_EQ(kept.substr(0, 6), "$LINE,");
    // What is kept is the newest tail of the input.
    EXPECT_EQ(all.substr(all.size() - kept.size()), kept);
    q.consume(kept.size());
    EXPECT_TRUE(q.empty());
}

// Bytes of two clients arriving in turns still reach the receiver as whole
// lines; an endless line is dropped, and the receiver's queue drops whole
// units, never the one it has started.
TEST(ReaderQueuesTest, LinesReachTheReceiverWhole) {
    // Gate b is built with 16, which the 24-byte line below exceeds.
    LineGate a, b(16);
    WriteQueue out(40);
    const std::string la = "$PSRF101,0,0,0*1C\r\n", lb = "$PX,1*00\r\n";
    // Bytes go to the two gates in turns; lb is 10 bytes against 19 for la, so b completes first
    // and its line is pushed first.
    for (size_t i = 0; i < la.size(); ++i) {
        for (auto& l : a.feed(la.substr(i, 1)))
            out.push(l);
        if (i < lb.size())
            for (auto& l : b.feed(lb.substr(i, 1)))
                out.push(l);
    }
    // "$TOO,LONG,FOR,THE,GATE\r\n" is 24 bytes, all discarded, while "$PY*00\r\n" after it still
    // passes.
    for (auto& l : b.feed("$TOO,LONG,FOR,THE,GATE\r\n$PY*00\r\n"))
        out.push(l);
    EXPECT_EQ(b.discardedBytes(), 24u);
    std::string written;
    while (!out.empty()) {
        const auto f = out.front();
        // Reading three bytes at a time shows a unit can be consumed in parts.
        const size_t n = std::min<size_t>(3, f.size());
        written += std::string(f.substr(0, n));
        out.consume(n);
    }
    // 10 + 19 + 8 = 37 bytes fit the queue's 40, so nothing is dropped here.
    EXPECT_EQ(written, lb + la + "$PY*00\r\n");

    WriteQueue small(20);
    small.push("0123456789\n");
    small.consume(2); // started: stays
    small.push("abcdefghij\n");
    // This push overflows 20; the unit dropped is the oldest not yet started, abcdefghij, while
    // the half-read first unit stays.
    small.push("ABCDEFGHIJ\n");
    std::string rest;
    while (!small.empty()) {
        rest += std::string(small.front());
        small.consume(small.front().size());
    }
    EXPECT_EQ(rest, "23456789\nABCDEFGHIJ\n");
    EXPECT_EQ(small.droppedUnits(), 1u);
}

// The command line: what each wrong one says, and a full one read whole.
TEST(HubOptionsTest, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        std::string error; // empty: accepted
    } cases[] = {
        {{"/dev/null", "--port", "A", "--tcp-server", "[::1]:0"}, ""},
        {{"--ntrip", "caster/", "--ntrip-list"}, ""},
        {{"--port", "A"}, "no source given (see --help)"},
        {{"/dev/null"}, "no output given: --port, --pty, --tcp-server or --metrics"},
        {{"/dev/null", "--metrics", "[::1]:9101", "--label", "bench 3"}, ""},
        {{"/dev/null", "--port", "A", "--label", "x"}, "--label needs --metrics"},
        {{"/dev/null", "--metrics", "70000"}, "--metrics takes [ADDR:]PORT"},
        {{"/dev/null", "--metrics", "0", "--label", "a\nb"}, "--label: no control characters"},
        {{"/dev/null", "/dev/zero", "--port", "A"}, "one source only: /dev/zero"},
        {{"/dev/null", "--port"}, "--port needs a value"},
        {{"/dev/null", "--pots", "A"}, "unknown option '--pots' (see --help)"},
        {{"/dev/null", "--tcp-server", "x:70000"}, "--tcp-server takes [ADDR:]PORT"},
        {{"/dev/null", "--pty", "p", "--ntrip", "caster"},
         "--ntrip needs a mount point (HOST[:PORT]/MOUNT)"},
        {{"/dev/null", "--pty", "p", "--ntrip-send-gga"}, "the --ntrip-... options need --ntrip"},
        {{"/dev/null", "--pty", "p", "--ntrip", "c/M", "--ntrip-backoff", "2,1"},
         "--ntrip-backoff takes FIRST,LONGEST in seconds"},
        {{"--ntrip-list"}, "--ntrip-list needs --ntrip HOST[:PORT]/"},
    };
    for (const auto& c : cases) {
        // argv[0] is the program name, as a real main receives it, so the options start at index
        // 1.
        std::vector<std::string> args = {"starvane-hub"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        std::vector<char*> argv;
        for (auto& a : args)
            argv.push_back(a.data());
        HubOptions o;
        std::string error;
        const bool ok = parseHubOptions(static_cast<int>(argv.size()), argv.data(), &o, &error);
        // The result must agree with whether an error is expected, and the message must match word
        // for word.
        EXPECT_EQ(ok, c.error.empty()) << args[1] << ": " << error;
        EXPECT_EQ(error, c.error) << args[1];
    }
    HubOptions o;
    std::vector<std::string> args = {"starvane-hub",
                                     "tcp://h:1",
                                     "--port",
                                     "A",
                                     "--port",
                                     "B",
                                     "--tcp-server",
                                     "0.0.0.0:10110",
                                     "--ntrip",
                                     "u:p@c:2102/M",
                                     "--ntrip-v1",
                                     "--ntrip-gga",
                                     "48.5,-11.25,500",
                                     "--ntrip-gga-every",
                                     "5",
                                     "--ntrip-backoff",
                                     "0.5,30"};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    std::string error;
    ASSERT_TRUE(parseHubOptions(static_cast<int>(argv.size()), argv.data(), &o, &error)) << error;
    EXPECT_EQ(o.source, "tcp://h:1");
    EXPECT_EQ(o.ports, (std::vector<std::string>{"A", "B"}));
    ASSERT_EQ(o.tcpServers.size(), 1u);
    EXPECT_EQ(o.tcpServers[0].address, "0.0.0.0");
    EXPECT_EQ(o.tcpServers[0].port, 10110);
    ASSERT_TRUE(o.ntrip);
    EXPECT_EQ(o.ntrip->target.port, 2102);
    EXPECT_EQ(o.ntrip->version, NtripVersion::V1);
    // --ntrip-gga takes latitude, longitude and height, so the longitude is the second value.
    EXPECT_EQ(o.ntrip->fixedLon, -11.25);
    EXPECT_EQ(o.ntrip->ggaEvery, 5);
    EXPECT_EQ(o.ntrip->firstWait, 0.5);
    EXPECT_EQ(o.ntrip->longestWait, 30);
}

} // namespace
