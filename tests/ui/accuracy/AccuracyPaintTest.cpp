// The Accuracy window's scatter painted into a memory DC: the CEP50, CEP95
// and 2DRMS circles at their radii, the reference cross, the points in the
// colour of their fix quality; the scale steps and the figures' text; and the
// window itself: one at a time, its fields named by their labels and holding
// the figures, Freeze, Clear and Save.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "nmea/AccuracyObserver.h"
#include "res/Resources.h"
#include "resource.h"
#include "ui/accuracy/AccuracyPaint.h"
#include "ui/accuracy/AccuracyWnd.h"

#include <QImage>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

struct Surface {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;
    RECT rc;
    Surface(int w, int h) : rc{0, 0, w, h} {
        dc = CreateCompatibleDC(nullptr);
        bitmap = CreateCompatibleBitmap(dc, w, h);
        previous = SelectObject(dc, bitmap);
    }
    ~Surface() {
        SelectObject(dc, previous);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, x, y); }
};

std::u16string Nmea(const std::string& b) {
    int x = 0;
    for (char c : b)
        x ^= static_cast<unsigned char>(c);
    char tail[8];
    std::snprintf(tail, sizeof tail, "*%02X\r\n", x);
    return testsupport::u16(("$" + b + tail).c_str());
}

void Feed(CAccuracyObserver& obs, const std::string& body) {
    const std::u16string line = Nmea(body);
    obs.Observe(reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<int>(line.size()));
}

// Along the ray at `degrees` (counter-clockwise from east) from the centre,
// the distances in pixels at which `color` is found.
std::vector<int> HitsAlong(const Surface& s, const ScatterPlace& p, double degrees,
                           COLORREF color) {
    std::vector<int> hits;
    const double a = degrees * 3.14159265358979 / 180;
    // Half-pixel steps, each pixel with its four neighbours: a one-pixel
    // line crossed on a diagonal is not stepped over.
    for (int half = 0; half <= 2 * p.radius; ++half) {
        const int x = p.cx + static_cast<int>(std::lround(half / 2.0 * std::cos(a)));
        const int y = p.cy - static_cast<int>(std::lround(half / 2.0 * std::sin(a)));
        if (s.at(x, y) == color || s.at(x + 1, y) == color || s.at(x - 1, y) == color ||
            s.at(x, y + 1) == color || s.at(x, y - 1) == color)
            hits.push_back(half / 2);
    }
    return hits;
}

// The circles lie at figure x pixels-per-metre from the reference, within a
// pixel, in every direction, and nowhere else along the ray.
TEST(AccuracyPaint, CirclesAtTheirRadiiAndTheReferenceCross) {
    CAccuracyObserver obs;
    AccuracyFigures f = {};
    f.nPoints = 1;
    f.cep50 = 1.0;
    f.cep95 = 2.0;
    f.drms2 = 2.6;
    AccuracyOffsets points;
    Surface s(420, 400);
    PaintScatter(s.dc, s.rc, obs, f, points, 5.0, TEXT("5 m"));
    const ScatterPlace p = ScatterPlaceIn(s.rc);
    EXPECT_EQ(p.cx, 210);
    EXPECT_EQ(p.cy, 200);
    EXPECT_EQ(p.radius, 194);
    const double perMetre = p.radius / 5.0;
    struct Ring {
        COLORREF color;
        double metres;
    } rings[] = {{ACCCOLOR_CEP50, 1.0}, {ACCCOLOR_CEP95, 2.0}, {ACCCOLOR_2DRMS, 2.6}};
    for (const Ring& ring : rings)
        for (double degrees : {15.0, 45.0, 100.0, 160.0, 200.0, 250.0, 300.0, 345.0}) {
            const std::vector<int> hits = HitsAlong(s, p, degrees, ring.color);
            SCOPED_TRACE(std::to_string(ring.metres) + " m at " + std::to_string(degrees));
            ASSERT_FALSE(hits.empty());
            // The line is found from a pixel before it to a pixel after it.
            double sum = 0;
            for (int r : hits) {
                EXPECT_NEAR(r, ring.metres * perMetre, 3.0) << ::testing::PrintToString(hits);
                sum += r;
            }
            EXPECT_NEAR(sum / hits.size(), ring.metres * perMetre, 1.5);
        }
    EXPECT_EQ(s.at(p.cx, p.cy), ACCCOLOR_REFERENCE);
    EXPECT_EQ(s.at(p.cx + 5, p.cy), ACCCOLOR_REFERENCE);
    EXPECT_EQ(s.at(p.cx, p.cy - 5), ACCCOLOR_REFERENCE);
    // No figures, no circles.
    f.nPoints = 0;
    PaintScatter(s.dc, s.rc, obs, f, points, 5.0, TEXT("5 m"));
    EXPECT_TRUE(HitsAlong(s, p, 45, ACCCOLOR_CEP50).empty());
}

// Points land at their east and north offsets, in the colour of their fix
// quality; where several fall on one pixel the best quality shows. A
// thousand points on one pixel paint as one.
TEST(AccuracyPaint, PointsInTheColourOfTheirQuality) {
    CAccuracyObserver obs;
    // 1e-5 deg at the equator: 1.1057 m north; 1.1132 m east.
    Feed(obs, "GPGGA,120000.00,0000.0000000,N,00000.0000000,E,1,08,0.9,0.0,M,,M,,");
    Feed(obs, "GPGGA,120001.00,0000.0012000,N,00000.0000000,E,1,08,0.9,0.0,M,,M,,");
    Feed(obs, "GPGGA,120002.00,0000.0000000,N,00000.0012000,E,4,08,0.9,0.0,M,,M,,");
    Feed(obs, "GPGGA,120003.00,0000.0012000,S,00000.0012000,W,1,08,0.9,0.0,M,,M,,");
    for (int i = 4; i < 1004; ++i) {
        char body[128];
        std::snprintf(body, sizeof body,
                      "GPGGA,12%02d%02d.00,0000.0012000,S,00000.0012000,W,4,08,0.9,0.0,M,,M,,",
                      i / 60 % 60, i % 60);
        Feed(obs, body);
    }
    AccuracySettings given;
    given.reference = ACCREF_GIVEN; // the reference at 0, 0, 0
    AccuracyFigures f;
    AccuracyOffsets points;
    ASSERT_TRUE(ComputeAccuracy(obs, given, &f, &points));
    f.cep50 = f.cep95 = f.drms2 = 0; // the points alone, no circle over them
    Surface s(400, 400);
    PaintScatter(s.dc, s.rc, obs, f, points, 5.0, TEXT("5 m"));
    const ScatterPlace p = ScatterPlaceIn(s.rc);
    const double perMetre = p.radius / 5.0;
    auto at = [&](double e, double n) {
        return s.at(static_cast<int>(p.cx + e * perMetre), static_cast<int>(p.cy - n * perMetre));
    };
    EXPECT_EQ(at(0, 2.2114), QualityColor(1)); // north: quality 1
    EXPECT_EQ(at(2.2264, 0), QualityColor(4)); // east: RTK fixed
    // South-west: one point of quality 1 under a thousand of quality 4.
    EXPECT_EQ(at(-2.2264, -2.2114), QualityColor(4));
    EXPECT_NE(QualityColor(1), QualityColor(4));
}

TEST(AccuracyPaint, ScalesInOneTwoFiveStepsAndFiguresAsText) {
    EXPECT_DOUBLE_EQ(AccuracyScaleMetres(0), 0.01);
    EXPECT_DOUBLE_EQ(AccuracyScaleMetres(5), 0.5);
    EXPECT_DOUBLE_EQ(AccuracyScaleMetres(ACC_SCALE_COUNT - 1), 5000);
    WCHAR text[32];
    const std::pair<int, const char*> names[] = {
        {0, "1 cm"}, {6, "1 m"}, {10, "20 m"}, {15, "1 km"}, {17, "5 km"}};
    for (const auto& [index, name] : names) {
        FormatScale(index, text, 32);
        EXPECT_EQ(testsupport::utf8(text), name);
    }
    AccuracyFigures f = {};
    f.drms2 = 1.7;
    f.cep99 = 1.9; // needs 2.09 m: 5 m
    EXPECT_EQ(AutoScaleIndex(f), 8);
    f.cep99 = f.drms2 = 0;
    EXPECT_EQ(AutoScaleIndex(f), 0);
    f.cep99 = 1e9;
    EXPECT_EQ(AutoScaleIndex(f), ACC_SCALE_COUNT - 1);
    const std::pair<double, const char*> values[] = {{1.2344, "1.234 m"},
                                                     {1.2345, "1.235 m"},
                                                     {-0.0004, "0.000 m"},
                                                     {-2.5, "-2.500 m"},
                                                     {12345678901.0, "12345678901.000 m"}};
    for (const auto& [value, shown] : values) {
        FormatMetres(value, text, 32);
        EXPECT_EQ(testsupport::utf8(text), shown);
    }
}

std::string FieldText(int id) {
    WCHAR text[64];
    GetWindowTextW(GetDlgItem(g_AccuracyWnd.m_Panel.m_hWnd, id), text, 64);
    return testsupport::utf8(text);
}

// One window at a time; its fields show the figures as the decoder computes
// them; Freeze makes the mean the given reference; Save writes the CSV and
// the scatter's PNG; Clear empties the observer.
TEST(AccuracyWindow, FieldsFreezeSaveAndClear) {
    g_hInstance = winapi::mainInstance();
    CAccuracyObserver& obs = g_AccuracyObserver;
    obs.Reset();
    Feed(obs, "GPGGA,120000.00,6000.0006000,N,01000.0000000,E,1,08,0.9,82.5,M,18.5,M,,");
    Feed(obs, "GPGGA,120001.00,5959.9988000,N,01000.0006000,E,4,08,0.9,80.0,M,18.5,M,,");
    Feed(obs, "GPGST,120001.00,1.0,2.0,1.0,30.0,3.0,4.0,5.0");
    g_AccuracyWnd.Open();
    HWND hwnd = g_AccuracyWnd.m_hWnd;
    ASSERT_NE(hwnd, nullptr);
    g_AccuracyWnd.Open();
    EXPECT_EQ(g_AccuracyWnd.m_hWnd, hwnd);
    EXPECT_TRUE(GetWindowLongW(hwnd, GWL_STYLE) & WS_THICKFRAME);

    AccuracyFigures f;
    ASSERT_TRUE(ComputeAccuracy(obs, {}, &f));
    WCHAR want[32];
    FormatMetres(f.cep50, want, 32);
    EXPECT_EQ(FieldText(IDC_ACC_CEP50), testsupport::utf8(want));
    EXPECT_EQ(FieldText(IDC_ACC_POINTS), "2");
    EXPECT_EQ(FieldText(IDC_ACC_SOURCE), "GGA");
    EXPECT_EQ(FieldText(IDC_ACC_SIGMA_U), "1.250 m");
    EXPECT_EQ(FieldText(IDC_ACC_GST_E), "4.000 m"); // root mean square of the one sent
    EXPECT_EQ(FieldText(IDC_ACC_REF_H), "99.750 m");

    // Minimum quality 4: one point.
    SendMessageW(GetDlgItem(g_AccuracyWnd.m_Panel.m_hWnd, IDC_ACC_QUALITY), CB_SETCURSEL, 3, 0);
    g_AccuracyWnd.OnPanelCommand(IDC_ACC_QUALITY, CBN_SELCHANGE);
    EXPECT_EQ(FieldText(IDC_ACC_POINTS), "1");
    SendMessageW(GetDlgItem(g_AccuracyWnd.m_Panel.m_hWnd, IDC_ACC_QUALITY), CB_SETCURSEL, 0, 0);
    g_AccuracyWnd.OnPanelCommand(IDC_ACC_QUALITY, CBN_SELCHANGE);

    g_AccuracyWnd.OnPanelCommand(IDC_ACC_FREEZE, BN_CLICKED);
    EXPECT_EQ(g_AccuracyWnd.m_Settings.reference, ACCREF_GIVEN);
    EXPECT_EQ(FieldText(IDC_ACC_GIVEN_LAT), "59.999995000");
    EXPECT_EQ(FieldText(IDC_ACC_GIVEN_H), "99.750");
    EXPECT_EQ(FieldText(IDC_ACC_CEP50), testsupport::utf8(want)); // the same point, given

    const std::filesystem::path csv = std::filesystem::path(testing::TempDir()) /
                                      ("accuracy_" + std::to_string(getpid()) + ".csv");
    const std::u16string path = testsupport::u16(csv.string().c_str());
    WCHAR error[256] = {};
    ASSERT_TRUE(g_AccuracyWnd.SaveTo(reinterpret_cast<LPCWSTR>(path.c_str()), error, 256))
        << testsupport::utf8(error);
    std::ifstream in(csv);
    std::string header, row;
    std::getline(in, header);
    std::getline(in, row);
    EXPECT_EQ(header, "time,lat,lon,h,quality,satellites,hdop,e,n,u\r");
    EXPECT_EQ(row.rfind("12:00:00.000,60.000010000,10.000000000,101.0000,1,8,0.90,", 0), 0u) << row;
    std::filesystem::path png = csv;
    png.replace_extension(".png");
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.width(), 640);
    const QRgb centre = image.pixel(320, 320);
    EXPECT_EQ(RGB(qRed(centre), qGreen(centre), qBlue(centre)), ACCCOLOR_REFERENCE);
    std::filesystem::remove(csv);
    std::filesystem::remove(png);

    g_AccuracyWnd.OnPanelCommand(IDC_ACC_CLEAR, BN_CLICKED);
    EXPECT_EQ(obs.Count(), 0);
    EXPECT_EQ(FieldText(IDC_ACC_POINTS), "0");
    EXPECT_EQ(FieldText(IDC_ACC_CEP50), "-");

    g_AccuracyWnd.Close();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(g_AccuracyWnd.m_hWnd, nullptr);
    testsupport::pumpMessages();
}

} // namespace
