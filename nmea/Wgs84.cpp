#include "nmea/Wgs84.h"

#include <math.h>

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;

// Below this many radians from the origin the series are used.
constexpr double SMALL_ANGLE = 0.01;

// ECEF of a point given the sine and cosine of its latitude and longitude.
void EcefOfSines(double s, double c, double sl, double cl, double height, double xyz[3]) {
    // The radius of curvature in the prime vertical.
    const double n = WGS84_A / sqrt(1 - WGS84_E2 * s * s);
    xyz[0] = (n + height) * c * cl;
    xyz[1] = (n + height) * c * sl;
    xyz[2] = (n * (1 - WGS84_E2) + height) * s;
}

// sin and cos of a + d from those of a, for |d| below SMALL_ANGLE: the
// series' first left-out terms are below 1e-20.
void SinCosNear(double sinA, double cosA, double d, double* pSin, double* pCos) {
    const double d2 = d * d;
    const double sinD = d * (1 - d2 / 6 * (1 - d2 / 20 * (1 - d2 / 42)));
    const double cosD = 1 - d2 / 2 * (1 - d2 / 12 * (1 - d2 / 30 * (1 - d2 / 56)));
    *pSin = sinA * cosD + cosA * sinD;
    *pCos = cosA * cosD - sinA * sinD;
}

} // namespace

void GeodeticToEcef(double latDeg, double lonDeg, double height, double xyz[3]) {
    const double lat = latDeg * DEGREE, lon = lonDeg * DEGREE;
    EcefOfSines(sin(lat), cos(lat), sin(lon), cos(lon), height, xyz);
}

CEnuFrame::CEnuFrame(double latDeg, double lonDeg, double height) {
    GeodeticToEcef(latDeg, lonDeg, height, m_Origin);
    m_LatRad = latDeg * DEGREE;
    m_LonRad = lonDeg * DEGREE;
    m_SinLat = sin(latDeg * DEGREE);
    m_CosLat = cos(latDeg * DEGREE);
    m_SinLon = sin(lonDeg * DEGREE);
    m_CosLon = cos(lonDeg * DEGREE);
}

void CEnuFrame::FromEcef(const double xyz[3], double enu[3]) const {
    const double dx = xyz[0] - m_Origin[0], dy = xyz[1] - m_Origin[1], dz = xyz[2] - m_Origin[2];
    enu[0] = -m_SinLon * dx + m_CosLon * dy;
    enu[1] = -m_SinLat * m_CosLon * dx - m_SinLat * m_SinLon * dy + m_CosLat * dz;
    enu[2] = m_CosLat * m_CosLon * dx + m_CosLat * m_SinLon * dy + m_SinLat * dz;
}

void CEnuFrame::FromGeodetic(double latDeg, double lonDeg, double height, double enu[3]) const {
    double xyz[3];
    const double dLat = latDeg * DEGREE - m_LatRad, dLon = lonDeg * DEGREE - m_LonRad;
    if (fabs(dLat) < SMALL_ANGLE && fabs(dLon) < SMALL_ANGLE) {
        double s, c, sl, cl;
        SinCosNear(m_SinLat, m_CosLat, dLat, &s, &c);
        SinCosNear(m_SinLon, m_CosLon, dLon, &sl, &cl);
        EcefOfSines(s, c, sl, cl, height, xyz);
    } else {
        GeodeticToEcef(latDeg, lonDeg, height, xyz);
    }
    FromEcef(xyz, enu);
}

void CEnuFrame::ToEcef(const double enu[3], double xyz[3]) const {
    const double e = enu[0], n = enu[1], u = enu[2];
    xyz[0] = m_Origin[0] - m_SinLon * e - m_SinLat * m_CosLon * n + m_CosLat * m_CosLon * u;
    xyz[1] = m_Origin[1] + m_CosLon * e - m_SinLat * m_SinLon * n + m_CosLat * m_SinLon * u;
    xyz[2] = m_Origin[2] + m_CosLat * n + m_SinLat * u;
}
