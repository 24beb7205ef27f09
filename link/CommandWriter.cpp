#include "link/CommandWriter.h"

#include "link/Link.h"

// The sentence's bytes, CR, LF and a NUL.
constexpr int SENTENCE_BYTES = SENTENCE_MAX_CHARS + 3;

LPCWSTR ReceiverCommandSentence(ReceiverCommand command) {
    // In the order of ReceiverCommand.
    static const LPCWSTR SENTENCES[] = {
        TEXT("$PMTK103*30"),
        TEXT("$PMTK104*37"),
        TEXT("$PSRF150,0,300,1000,1*10"),
        TEXT("$PSRF150,0,1000,1000,0*23"),
        TEXT("$PSRF151,01*0F"),
        TEXT("$PSRF151,00*0E"),
        TEXT("$PSRF103,05,00,01,01*20"),
        TEXT("$PSRF103,05,00,00,01*21"),
        TEXT("$PMTK605*31"),
    };
    static_assert(sizeof(SENTENCES) / sizeof(SENTENCES[0]) == COMMAND_GET_VERSION + 1,
                  "one sentence per command");
    return SENTENCES[command];
}

int WriteSentence(LPCWSTR text) {
    BYTE bytes[SENTENCE_BYTES];
    int n = 0;
    // Each UTF-16 unit goes out as its low 8 bits.
    while (n < SENTENCE_MAX_CHARS && text[n]) {
        bytes[n] = static_cast<BYTE>(text[n] & 0xFF);
        n++;
    }
    bytes[n++] = 0x0D;
    bytes[n++] = 0x0A;
    bytes[n] = 0;
    // Without a link nothing is written; the command still takes its pause.
    // A replay file is open for reading only, so its write fails. A network
    // link's connection takes the bytes as a port does.
    const HANDLE hPort = g_hPort;
    DWORD written = 0;
    const BOOL ok = g_MainLink.Write(bytes, static_cast<DWORD>(n), &written);
    Sleep(100);
    // Drop what is still queued for sending. Received bytes are kept: a
    // receiver answers within these 100 ms while the reader waits for the UI
    // thread, so discarding them would throw away the reply (the version).
    if (hPort != INVALID_HANDLE_VALUE) PurgeComm(hPort, PURGE_TXCLEAR);
    return ok && written == static_cast<DWORD>(n) ? 1 : 0;
}
