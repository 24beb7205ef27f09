// The Compare window's texts: numbers as it shows them, the mean signal
// difference per system and signal, and the summaries that name its areas
// for assistive tools.
#pragma once

#include <windows.h>

#include "nmea/ReceiverCompare.h"

// The mean difference B - A of one signal of one system over every satellite.
struct CompareSignalMean {
    int system, id;
    double mean; // dB
    int count;   // pairs of values it is the mean of
};
// Every system and signal with at least one pair of values, by system and
// signal id; returns how many were written (at most `capacity`).
int CompareSignalMeans(const CReceiverCompare& compare, CompareSignalMean* out, int capacity);
constexpr int COMPARE_SIGNAL_MEANS = 8 * 16; // systems x signal ids

// "GPS L1 C/A".
void SignalMeanName(const CompareSignalMean& m, LPWSTR out, int capacity);
// "GPS L1 C/A +3.0 dB (1200); ...; rows 34, A only 2, B only 1" (a value
// on one side only): the
// signal table's name.
void SignalTableSummary(const CReceiverCompare& compare, LPWSTR out, int capacity);
// "B - A against time: 300 positions, mean dE 2.000 m, dN ..., dU ...": the
// time plot's name.
void SeriesSummary(const CompareFigures& f, LPWSTR out, int capacity);
