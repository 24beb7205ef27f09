#include "nmea/sentences/SentenceTable.h"

#include <string.h>

#include "nmea/NmeaText.h"
#include "nmea/SatelliteSystem.h"
#include "nmea/sentences/SentenceFields.h"
#include "nmea/sentences/SentenceReaders.h"

namespace {

using Reader = void (*)(const CSentenceFields&, NmeaSentence*);

struct SentenceRow {
    LPCWSTR name; // after the talker; a proprietary address whole
    NmeaType type;
    int fewestFields; // the address included: fewer and the sentence is not read
    Reader read;
};

// Fewest fields: what a sentence of the type must hold to say anything (a
// time, a heading, a group's place); fields past the last read as empty.
const SentenceRow kRows[] = {
    {TEXT("RMC"), NMEA_RMC, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadRmc(f, &s->rmc); }},
    {TEXT("GGA"), NMEA_GGA, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGga(f, &s->gga); }},
    {TEXT("GNS"), NMEA_GNS, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGns(f, &s->gns); }},
    {TEXT("GLL"), NMEA_GLL, 5,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGll(f, &s->gll); }},
    {TEXT("GSA"), NMEA_GSA, 3,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGsa(f, &s->gsa); }},
    {TEXT("GSV"), NMEA_GSV, 3,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGsv(f, &s->gsv); }},
    {TEXT("VTG"), NMEA_VTG, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadVtg(f, &s->vtg); }},
    {TEXT("ZDA"), NMEA_ZDA, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadZda(f, &s->zda); }},
    {TEXT("GST"), NMEA_GST, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGst(f, &s->gst); }},
    {TEXT("GBS"), NMEA_GBS, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadGbs(f, &s->gbs); }},
    {TEXT("HDT"), NMEA_HDT, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadHdt(f, &s->hdt); }},
    {TEXT("THS"), NMEA_THS, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadThs(f, &s->ths); }},
    {TEXT("TXT"), NMEA_TXT, 5,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadTxt(f, &s->txt); }},
    {TEXT("PMTK705"), NMEA_CORE_VERSION, 2,
     [](const CSentenceFields& f, NmeaSentence* s) { ReadCoreVersion(f, &s->coreVersion); }},
};

// Whether the address [a, end) is proprietary ('P' and the maker's code),
// except for the satellite sentences some modules send under the talker PQ
// (BeiDou): PQGSV and PQGSA are GSV and GSA.
BOOL IsProprietary(LPCWSTR line, int a, int end) {
    if (line[a] != 'P') return FALSE;
    return !(end - a == 5 && line[a + 1] == 'Q' && line[a + 2] == 'G' && line[a + 3] == 'S' &&
             (line[a + 4] == 'V' || line[a + 4] == 'A'));
}

// Copies the type's name when it is capital letters and digits that fit.
BOOL TakeName(LPCWSTR line, int from, int end, WCHAR (&name)[NMEA_NAME_CHARS]) {
    const int length = end - from;
    if (length < 1 || length >= NMEA_NAME_CHARS) return FALSE;
    for (int i = from; i < end; ++i)
        if (!((line[i] >= 'A' && line[i] <= 'Z') || IsDigitChar(line[i]))) return FALSE;
    for (int i = 0; i < length; ++i)
        name[i] = line[from + i];
    name[length] = 0;
    return TRUE;
}

} // namespace

NmeaType ReadNmeaSentence(LPCWSTR line, int n, NmeaSentence* out) {
    SentenceLayout layout;
    ReadSentenceLayout(line, LineBodyLength(line, n), layout);
    return ReadNmeaSentence(line, layout, out);
}

void ReadNmeaLine(LPCWSTR line, int n, NmeaLineRead* out) {
    ReadSentenceLayout(line, LineBodyLength(line, n), out->layout);
    ReadNmeaSentence(line, out->layout, &out->sentence);
}

NmeaType ReadNmeaSentence(LPCWSTR line, const SentenceLayout& layout, NmeaSentence* out) {
    memset(out, 0, sizeof *out);
    out->type = NMEA_NOT_READ;
    out->talkerSystem = -1;
    // A sentence starts with '$' (or '!' for encapsulated data).
    if (line[0] != '$' && line[0] != '!') return out->type;
    const int a = layout.nAddress;
    const int end = layout.nFields > 1 ? layout.anStarts[1] - 1 : layout.nDataEnd;
    out->proprietary = IsProprietary(line, a, end);
    if (!out->proprietary && end - a >= 2) {
        out->talker[0] = line[a];
        out->talker[1] = line[a + 1];
        out->talkerSystem = TalkerSystem(line[a], line[a + 1]);
    }
    const BOOL named = TakeName(line, out->proprietary ? a : a + 2, end, out->name);
    if (!layout.bGood) return out->type;
    out->type = NMEA_UNKNOWN;
    if (!named) return out->type;
    for (const SentenceRow& row : kRows) {
        // A standard type is three letters; a proprietary row is named by
        // its whole address. The first two letters turn most rows away
        // before the names are compared whole (the name is NUL-padded).
        if (row.name[0] != out->name[0] || row.name[1] != out->name[1] ||
            !SameText(row.name, out->name) || out->proprietary != (TextLength(row.name) > 3))
            continue;
        if (layout.nFields < row.fewestFields) return out->type;
        out->type = row.type;
        row.read(CSentenceFields(line, layout), out);
        break;
    }
    return out->type;
}

LONG NmeaSentenceTime(const NmeaSentence& s) {
    switch (s.type) {
    case NMEA_RMC: return s.rmc.timeMs;
    case NMEA_GGA: return s.gga.timeMs;
    case NMEA_GNS: return s.gns.timeMs;
    case NMEA_GLL: return s.gll.timeMs;
    case NMEA_ZDA: return s.zda.timeMs;
    default: return NMEA_NONE;
    }
}

LPCWSTR NmeaTypeName(NmeaType type) {
    for (const SentenceRow& row : kRows)
        if (row.type == type) return row.name;
    return TEXT("");
}
