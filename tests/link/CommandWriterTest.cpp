// Receiver commands: the exact bytes each one writes, its console note, and
// the reset steps.
#include "LinkFixture.h"

#include <fstream>

using namespace linktest;

namespace {

// "$...*hh": the XOR of the characters between '$' and '*' as two hex digits.
bool checksumIsRight(const std::string& sentence) {
    // Worked example: for "$PMTK605*31" the XOR of P, M, T, K, 6, 0 and 5 is 0x31, which gives
    // "31". Any text after the two digits makes the check fail.
    size_t star = sentence.find('*');
    if (sentence.empty() || sentence[0] != '$' || star == std::string::npos) return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; i++)
        sum ^= static_cast<unsigned char>(sentence[i]);
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", sum);
    // The two digits must be uppercase and must end the string. That is why a trailing "\r\n" has
    // to be cut off before the check.
    return sentence.substr(star + 1) == hex;
}

// Each UTF-16 unit becomes one char. Every '\r' is dropped, so the console's line ends compare as
// "\n".
std::string withoutCr(const std::u16string& text) {
    std::string s;
    for (char16_t c : text)
        if (c != u'\r') s += static_cast<char>(c);
    return s;
}

} // namespace

TEST_F(LinkTest, EachCommandWritesItsSentenceAndNotesItInTheConsole) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    ASSERT_EQ(openPort(pty), 1);
    // The field starts as "OLD" so that the check after the loop shows Get Version empties it.
    SetWindowTextW(item(IDC_CORE_VERSION), u"OLD");

    const struct {
        UINT message;
        const char* sentence;
    } fixed[] = {
        {WMU_POWER_SAVE_ON, "$PSRF150,0,300,1000,1*10"},
        {WMU_POWER_SAVE_OFF, "$PSRF150,0,1000,1000,0*23"},
        {WMU_WAAS_ON, "$PSRF151,01*0F"},
        {WMU_WAAS_OFF, "$PSRF151,00*0E"},
        {WMU_VTG_ON, "$PSRF103,05,00,01,01*20"},
        {WMU_VTG_OFF, "$PSRF103,05,00,00,01*21"},
        {WMU_GET_VERSION, "$PMTK605*31"},
    };
    for (const auto& c : fixed) {
        EXPECT_TRUE(checksumIsRight(c.sentence)) << c.sentence;
        // The console is emptied before each command, so the note compared afterwards is only that
        // command's.
        SetWindowTextW(hConsole_, u"");
        EXPECT_EQ(wnd_.HandleMessage(hMain_, c.message, 0, 0), 1) << c.sentence;
        const std::string expected = std::string(c.sentence) + "\r\n";
        // Each sentence reaches the port followed by "\r\n".
        EXPECT_EQ(pty.receive(expected.size()), expected);
        EXPECT_EQ(withoutCr(consoleText()), "$PSRF\n...OK\n") << c.sentence;
    }
    WCHAR version[16] = {};
    GetWindowTextW(item(IDC_CORE_VERSION), version, 16);
    EXPECT_EQ(std::u16string(version), u""); // Get Version empties the field first

    // Typed commands go out as typed, one byte per unit (its low 8 bits).
    const std::u16string longCommand = u"$" + std::u16string(1021, u'L');
    // The empty command still writes "\r\n". U+00E9 keeps its low byte 0xE9, and U+20AC is cut to
    // 0xAC.
    const struct {
        std::u16string typed;
        std::string bytes;
    } typed[] = {
        {u"", "\r\n"},
        {u"$PTEST,\u00E9\u20AC*00", "$PTEST,\xE9\xAC*00\r\n"},
        {longCommand, lowBytes(longCommand) + "\r\n"}, // the field's full 1022 characters
    };
    for (const auto& c : typed) {
        SetWindowTextW(item(IDC_COMMAND), c.typed.c_str());
        SetWindowTextW(hConsole_, u"");
        EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_SEND_COMMAND, 0, 0), 1);
        EXPECT_EQ(pty.receive(c.bytes.size()), c.bytes) << lowBytes(c.typed).substr(0, 20);
        EXPECT_EQ(withoutCr(consoleText()), "Send Message\n...OK\n");
    }
    // Nothing beyond the expected bytes was written.
    EXPECT_EQ(pty.drain(), "");

    // A sentence longer than the field is cut, never written past the buffer.
    EXPECT_EQ(WriteSentence((longCommand + u"MORE").c_str()), 1);
    // 1026 units are asked for, but only the first 1022 arrive, plus "\r\n": 1024 bytes. The call
    // still returns 1.
    EXPECT_EQ(pty.receive(1024), lowBytes(longCommand) + "\r\n");

    // Without a link a command writes nothing, and says so.
    ASSERT_EQ(CloseLink(), 1);
    SetWindowTextW(hConsole_, u"");
    // With the link closed, the handler returns 0.
    EXPECT_EQ(wnd_.HandleMessage(hMain_, WMU_VTG_ON, 0, 0), 0);
    EXPECT_EQ(withoutCr(consoleText()), "$PSRF\n...FAILED\n");
    EXPECT_EQ(pty.drain(), "");
}

TEST_F(LinkTest, CommandsThatWriteNothingReportFailure) {
    const std::string replay = dir_ + "/drive.pgl";
    std::ofstream(replay, std::ios::binary) << "$GPGGA,1*00\r\n";
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    const struct {
        const char* link;
        std::function<void()> open;
    } links[] = {
        {"no link", [] {}},
        {"a replay file",
         [&] {
             // The dialog answer makes OpenLink's file dialog pick the replay file.
             winapi::setFileDialogAnswer(replay);
             std::u16string text = u"Log File";
             ASSERT_EQ(OpenLink(MainWindowLink(hMain_), text.data(), 2), 1);
         }},
        {"an unplugged port",
         [&] {
             ASSERT_EQ(openPort(pty), 1);
             // Closing the master side leaves the port open with nothing behind it, so writes
             // fail.
             pty.closeMaster();
         }},
    };
    const struct {
        UINT message;
        const char* note;
    } commands[] = {
        {WMU_COLD_START, "$PSRF\n...FAILED\n"},          {WMU_FACTORY_RESET, "$PSRF\n...FAILED\n"},
        {WMU_GET_VERSION, "$PSRF\n...FAILED\n"},         {WMU_WAAS_ON, "$PSRF\n...FAILED\n"},
        {WMU_SEND_COMMAND, "Send Message\n...FAILED\n"},
    };
    SetWindowTextW(item(IDC_COMMAND), u"$PTEST*00");
    for (const auto& l : links) {
        l.open();
        for (const auto& c : commands) {
            // The reset buttons are re-enabled before each command, so the checks below show that
            // a failed command does not disable them.
            EnableWindow(item(IDC_COLD_START), TRUE);
            EnableWindow(item(IDC_FACTORY_RESET), TRUE);
            SetWindowTextW(hConsole_, u"");
            EXPECT_EQ(wnd_.HandleMessage(hMain_, c.message, 0, 0), 0) << l.link << " " << c.note;
            EXPECT_EQ(withoutCr(consoleText()), c.note) << l.link;
            // A reset that reached no receiver leaves its button usable.
            EXPECT_TRUE(IsWindowEnabled(item(IDC_COLD_START))) << l.link;
            EXPECT_TRUE(IsWindowEnabled(item(IDC_FACTORY_RESET))) << l.link;
            EXPECT_FALSE(wnd_.m_Session.m_bResetPending) << l.link;
        }
        // The link is closed after each kind, so the next one starts from no link.
        CloseLink();
    }
    // No command wrote into the replay file.
    EXPECT_EQ(testsupport::readBytes(replay), "$GPGGA,1*00\r\n");
}

TEST_F(LinkTest, ResetDisablesItsButtonUntilTheNextLine) {
    Pty& pty = addPort("Bench Receiver");
    enumerate();
    ASSERT_EQ(openPort(pty), 1);
    intake_ = true; // delivered lines go through the program's sentence intake

    const struct {
        UINT message;
        int button, other;
        const char* bytes;
    } resets[] = {
        {WMU_COLD_START, IDC_COLD_START, IDC_FACTORY_RESET, "$PMTK103*30\r\n"},
        {WMU_FACTORY_RESET, IDC_FACTORY_RESET, IDC_COLD_START, "$PMTK104*37\r\n"},
    };
    for (const auto& r : resets) {
        // The trailing "\r\n" is cut before the checksum check.
        EXPECT_TRUE(checksumIsRight(std::string(r.bytes, std::strlen(r.bytes) - 2)));
        EnableWindow(item(IDC_COLD_START), TRUE);
        EnableWindow(item(IDC_FACTORY_RESET), TRUE);
        // The title, start tick, shown-time flag and latitude are set to non-empty values, so the
        // checks after the command show that the reset clears each one.
        SetWindowTextW(hMain_, u"TTFF 31 s");
        SetWindowTextW(hConsole_, u"");
        wnd_.m_Session.m_dwStartTick = 1234;
        wnd_.m_Session.m_bFixTimeShown = 1;
        wnd_.m_Session.m_FixText.szLatitude[0] = '5';

        EXPECT_EQ(wnd_.HandleMessage(hMain_, r.message, 0, 0), 1);
        EXPECT_EQ(pty.receive(std::strlen(r.bytes)), r.bytes);
        EXPECT_FALSE(IsWindowEnabled(item(r.button)));
        EXPECT_TRUE(IsWindowEnabled(item(r.other)));
        EXPECT_EQ(title(), u"Trovix");
        EXPECT_EQ(wnd_.m_Session.m_dwStartTick, 0u);
        EXPECT_EQ(wnd_.m_Session.m_bFixTimeShown, 0);
        EXPECT_EQ(wnd_.m_Session.m_FixText.szLatitude[0], 0);
        EXPECT_EQ(withoutCr(consoleText()), "$PSRF\n...OK\n");
        EXPECT_TRUE(wnd_.m_Session.m_bResetPending);

        lines_.clear();
        // Any line read after the reset re-enables its button and clears the pending flag.
        pty.send("$GPTXT,hello*00\r\n");
        ASSERT_TRUE(waitForLines(1));
        EXPECT_TRUE(IsWindowEnabled(item(r.button)));
        EXPECT_FALSE(wnd_.m_Session.m_bResetPending);
    }
}
