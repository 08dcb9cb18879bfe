/*
 * Checks the helpers of effects/math3d.h against values worked by hand. It covers rounding of long
 * doubles to 64-bit integers with ties going to even, which floats a freshly constructed Matrix4
 * writes, 4x4 products whose destination aliases an operand, in-place inversion of rigid
 * transforms, cross products, length and normalisation, and the scalar trig and square-root
 * wrappers. Matrices are 16 floats row by row, with the translation in elements 12 to 14, as the
 * hand-worked comments use them.
 */
#include "effects/math3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <numbers>

// The ties 2.5, 3.5, -2.5, 0.5 and -0.5 go to the even neighbour. The values past 2^32 show that
// the result keeps its full 64 bits.
TEST(Math3d, RoundToIntTiesToEven)
{
    struct Case {
        long double value;
        int64_t expected;
    };
    static const Case CASES[] = {
        {2.5L, 2},
        {3.5L, 4},
        {-1.4L, -1},
        {-2.5L, -2},
        {0.5L, 0},
        {1.5L, 2},
        {-0.5L, 0},
        {0.49999L, 0},
        {-3.5L, -4},
        {254.6L, 255},
        {4294967296.5L, 4294967296LL},
        {-4294967297.5L, -4294967298LL},
    };
    for (const Case& c : CASES) {
        SCOPED_TRACE((double)c.value);
        EXPECT_EQ(RoundToInt(c.value), c.expected);
    }
}

TEST(Math3d, ConstructionSetsOnlyTheFourthColumn)
{
    // Every byte of the storage is filled with 0x7F before construction, so any float the
    // constructor does not write still matches that pattern.
    alignas(Matrix4) unsigned char storage[sizeof(Matrix4)];
    memset(storage, 0x7F, sizeof(storage)); // 0x7F7F7F7F is a large finite float
    Matrix4* m = new (storage) Matrix4();
    float filler;
    // filler holds the same four bytes, and memcmp compares bit patterns instead of float values.
    memset(&filler, 0x7F, sizeof(filler));
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        // Indices 3, 7, 11 and 15 are the fourth column of the row-major layout, which must come
        // out as (0, 0, 0, 1).
        if (i == 3 || i == 7 || i == 11)
            EXPECT_EQ(m->m[i], 0.0f);
        else if (i == 15)
            EXPECT_EQ(m->m[i], 1.0f);
        else
            EXPECT_EQ(memcmp(&m->m[i], &filler, 4), 0);
    }
}

// The copy overwrites all 16 floats, including the fourth column the constructor set.
static Matrix4 Make(const float (&values)[16])
{
    Matrix4 m;
    memcpy(m.m, values, sizeof(m.m));
    return m;
}

TEST(Math3d, MultiplyAllowsTheDestinationToAliasEitherSide)
{
    // A = rows (1 2 0 0)(0 1 0 0)(0 0 1 0)(3 0 0 1), B = rows (0 1 0 0)(1 0 0 0)(0 0 2 0)(0 0 0 1).
    static const float A[16] = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1};
    static const float B[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    // By hand: row 0 = 1*(0 1 0 0) + 2*(1 0 0 0) = (2 1 0 0); row 3 = 3*(0 1 0 0) + (0 0 0 1).
    static const float AB[16] = {2, 1, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 3, 0, 1};
    Matrix4 a = Make(A), b = Make(B), separate;
    Matrix4::Multiply(a, &separate, b);
    Matrix4 intoA = Make(A);
    // The destination is the left operand here, so a product written in place would read rows of A
    // it had already changed. The returned pointer must be the destination.
    EXPECT_EQ(Matrix4::Multiply(intoA, &intoA, b), &intoA);
    Matrix4 intoB = Make(B);
    // With the right operand aliased, every row of the result reads all of B, so writing early
    // would corrupt later rows.
    Matrix4::Multiply(a, &intoB, intoB);
    for (int i = 0; i < 16; i++) {
        SCOPED_TRACE(i);
        EXPECT_EQ(separate.m[i], AB[i]);
        EXPECT_EQ(intoA.m[i], AB[i]);
        EXPECT_EQ(intoB.m[i], AB[i]);
    }
}

TEST(Math3d, InvertRigid)
{
    // 90 degrees about z, then translation (1, 2, 3); inverse by hand: transpose, and
    // translation -(t x R^T) = -(1*(0 -1 0) + 2*(1 0 0) + 3*(0 0 1)) = (-2 1 -3).
    static const float M[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
    static const float INVERSE[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, -2, 1, -3, 1};
    static const float IDENTITY[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix4 m = Make(M);
    Matrix4::InvertRigid(&m);
    Matrix4 identity = Make(IDENTITY);
    // The identity must invert to itself: a zero translation and an unchanged rotation.
    Matrix4::InvertRigid(&identity);
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(m.m[i], INVERSE[i]) << i;
        EXPECT_EQ(identity.m[i], IDENTITY[i]) << i;
    }

    // A general rotation (0.3 about x, then 1.1 about y) with a translation, inverted
    // twice, comes back; and M x inverse(M) is the identity.
    float cx = (float)Cos(0.3), sx = (float)Sin(0.3), cy = (float)Cos(1.1), sy = (float)Sin(1.1);
    // The rows are the rotated basis vectors, with translation (5.5, -7.25, 100) in the last row.
    // The rotation part is orthonormal, as a rigid inverse needs.
    const float R[16] = {cy, 0, -sy, 0, sx * sy, cx, sx * cy, 0, cx * sy, -sx, cx * cy, 0, 5.5f, -7.25f, 100, 1};
    Matrix4 general = Make(R), twice = Make(R);
    Matrix4::InvertRigid(&twice);
    Matrix4 product;
    // The product is taken before the second inversion, so it pairs R with its inverse.
    Matrix4::Multiply(general, &product, twice);
    Matrix4::InvertRigid(&twice);
    for (int i = 0; i < 16; i++) {
        // The tolerance allows for float rounding of the sines and cosines, magnified by
        // translations up to 100.
        EXPECT_NEAR(twice.m[i], R[i], 1e-4f) << i;
        EXPECT_NEAR(product.m[i], IDENTITY[i], 1e-4f) << i;
    }
}

TEST(Math3d, Vectors)
{
    Vec3 a{1, 0, 0}, b{0, 1, 0};
    Vec3::Cross(&a, a, b); // destination aliasing the first operand
    EXPECT_EQ(a.x, 0.0f);
    EXPECT_EQ(a.y, 0.0f);
    EXPECT_EQ(a.z, 1.0f);
    Vec3 c{2, 3, 4}, d{5, 6, 7};
    Vec3 e;
    Vec3::Cross(&e, c, d); // (3*7-4*6, 4*5-2*7, 2*6-3*5) = (-3, 6, -3)
    EXPECT_EQ(e.x, -3.0f);
    EXPECT_EQ(e.y, 6.0f);
    EXPECT_EQ(e.z, -3.0f);

    Vec3 v{3, 4, 12};
    // 9 + 16 + 144 = 169, so the length is exactly 13 and an exact comparison holds.
    EXPECT_EQ(Vec3::Length(v), 13.0f);
    Vec3::Normalize(&v);
    EXPECT_NEAR(v.x, 3.0 / 13, 1e-7);
    EXPECT_NEAR(v.y, 4.0 / 13, 1e-7);
    EXPECT_NEAR(v.z, 12.0 / 13, 1e-7);
}

TEST(Math3d, ScalarFunctions)
{
    // The angles have exact results, but pi/6 and pi/3 are themselves rounded, so these use
    // gtest's four-ulp double comparison.
    EXPECT_DOUBLE_EQ(Sin(std::numbers::pi / 6), 0.5);
    EXPECT_DOUBLE_EQ(Cos(std::numbers::pi / 3), 0.5);
    EXPECT_DOUBLE_EQ(Tan(std::numbers::pi / 4), 1.0);
    // Both 2.25 and 1.5 are exact in binary, so equality is exact.
    EXPECT_EQ(Sqrt(2.25), 1.5);
}
