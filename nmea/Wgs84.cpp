#include "nmea/Wgs84.h"

#include <math.h>

namespace {

constexpr double DEGREE = 3.14159265358979323846 / 180.0;

} // namespace

void GeodeticToEcef(double latDeg, double lonDeg, double height, double xyz[3]) {
    const double lat = latDeg * DEGREE, lon = lonDeg * DEGREE;
    const double s = sin(lat), c = cos(lat);
    // The radius of curvature in the prime vertical.
    const double n = WGS84_A / sqrt(1 - WGS84_E2 * s * s);
    xyz[0] = (n + height) * c * cos(lon);
    xyz[1] = (n + height) * c * sin(lon);
    xyz[2] = (n * (1 - WGS84_E2) + height) * s;
}

CEnuFrame::CEnuFrame(double latDeg, double lonDeg, double height) {
    GeodeticToEcef(latDeg, lonDeg, height, m_Origin);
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
    GeodeticToEcef(latDeg, lonDeg, height, xyz);
    FromEcef(xyz, enu);
}

void CEnuFrame::ToEcef(const double enu[3], double xyz[3]) const {
    const double e = enu[0], n = enu[1], u = enu[2];
    xyz[0] = m_Origin[0] - m_SinLon * e - m_SinLat * m_CosLon * n + m_CosLat * m_CosLon * u;
    xyz[1] = m_Origin[1] + m_CosLon * e - m_SinLat * m_SinLon * n + m_CosLat * m_SinLon * u;
    xyz[2] = m_Origin[2] + m_CosLat * n + m_SinLat * u;
}
