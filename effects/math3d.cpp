/*
 * Vector and row-major matrix helpers at float storage with double or long double arithmetic.
 * Cross and Multiply build their results in temporaries, so the destination may be an input.
 * InvertRigid needs a rotation-plus-translation matrix.
 */
#include "effects/math3d.h"

#include <cmath>
#include <cstring>

void Vec3::Cross(Vec3* dest, const Vec3& a, const Vec3& b)
{
    // Computed into locals first: dest may be a or b.
    float x = a.y * b.z - a.z * b.y;
    float y = a.z * b.x - a.x * b.z;
    float z = a.x * b.y - a.y * b.x;
    dest->x = x;
    dest->y = y;
    dest->z = z;
}

float Vec3::Length(const Vec3& v)
{
    double x = v.x, y = v.y, z = v.z;
    return (float)std::sqrt(x * x + y * y + z * z);
}

void Vec3::Normalize(Vec3* v)
{
    // The reciprocal is taken once, in double; a zero-length vector makes k infinite.
    float k = (float)(1.0 / (double)Length(*v));
    v->x *= k;
    v->y *= k;
    v->z *= k;
}

Matrix4::Matrix4()
{
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 0.0f;
    m[15] = 1.0f;
}

Matrix4* Matrix4::Multiply(const Matrix4& a, Matrix4* dest, const Matrix4& b)
{
    // Into a temporary first, so that dest may be a or b.
    float t[16];
    for (int r = 0; r < 4; r++) {
        for (int c = 0; c < 4; c++) {
            // Row r of a dotted with column c of b, summed in double.
            t[4 * r + c] = (float)((double)a.m[4 * r + 0] * b.m[0 + c] + (double)a.m[4 * r + 1] * b.m[4 + c] +
                                   (double)a.m[4 * r + 2] * b.m[8 + c] + (double)a.m[4 * r + 3] * b.m[12 + c]);
        }
    }
    memcpy(dest->m, t, sizeof(t));
    return dest;
}

void Matrix4::InvertRigid(Matrix4* m)
{
    float old[16];
    memcpy(old, m->m, sizeof(old));
    // Transposing the 3x3 block inverts it only when it is a pure rotation.
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++)
            m->m[4 * r + c] = old[4 * c + r];
    }
    // New translation is minus the old translation dotted with each old rotation row. Example:
    // identity rotation with translation (5, 0, 0) gives (-5, 0, 0).
    double tx = old[12], ty = old[13], tz = old[14];
    for (int c = 0; c < 3; c++) {
        m->m[12 + c] = (float)-(tx * m->m[c] + ty * m->m[4 + c] + tz * m->m[8 + c]);
    }
}

double Tan(double angle) { return (double)tanl((long double)angle); }
double Sqrt(double x) { return (double)sqrtl((long double)x); }
