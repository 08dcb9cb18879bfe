#pragma once
// Vectors, row-major 4x4 matrices (row vectors: p' = (p, 1) x M, translation in row 3)
// and scalar functions at extended precision; Sin, Cos and RoundToInt come from
// runtime/numeric.h, shared with the music player. Angles in radians.
#include <cstdint>

#include "runtime/numeric.h"

struct Vec3 {
    float x, y, z;
    static void Cross(Vec3* dest, const Vec3& a, const Vec3& b);
    static float Length(const Vec3& v);
    static void Normalize(Vec3* v);
};

struct Matrix4 {
    float m[16]; // element (r, c) is m[4r + c]
    Matrix4();   // sets only the fourth column: m[3] = m[7] = m[11] = 0, m[15] = 1
    static Matrix4* Multiply(const Matrix4& a, Matrix4* dest, const Matrix4& b); // dest = a x b
    static void InvertRigid(Matrix4* m);
};

double Tan(double angle);
double Sqrt(double x);
