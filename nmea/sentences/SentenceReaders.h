// One reader per sentence type, each in its own file with a sample sentence
// above it: fields in, the type's struct out. The sentence table
// (SentenceTable) picks the reader; nothing else calls them.
#pragma once

#include "nmea/sentences/SentenceFields.h"
#include "nmea/sentences/Sentences.h"

void ReadRmc(const CSentenceFields& f, NmeaRmc* out);
void ReadGga(const CSentenceFields& f, NmeaGga* out);
void ReadGns(const CSentenceFields& f, NmeaGns* out);
void ReadGll(const CSentenceFields& f, NmeaGll* out);
void ReadGsa(const CSentenceFields& f, NmeaGsa* out);
void ReadGsv(const CSentenceFields& f, NmeaGsv* out);
void ReadVtg(const CSentenceFields& f, NmeaVtg* out);
void ReadZda(const CSentenceFields& f, NmeaZda* out);
void ReadGst(const CSentenceFields& f, NmeaGst* out);
void ReadGbs(const CSentenceFields& f, NmeaGbs* out);
void ReadHdt(const CSentenceFields& f, NmeaHdt* out);
void ReadThs(const CSentenceFields& f, NmeaThs* out);
void ReadTxt(const CSentenceFields& f, NmeaTxt* out);
void ReadCoreVersion(const CSentenceFields& f, NmeaCoreVersion* out);
