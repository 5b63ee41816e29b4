/*
 * Operates on fixed-size float matrices, touching only the leading rows and columns it is given
 * after checking each count against the index range. InvertMat_Matrix inverts in place by
 * Gauss-Jordan elimination with full pivoting. SolveLinearSystem_Matrix factors A with Decompose
 * and then calls BackSubstitute, which relies on the row permutation Decompose has just left in
 * lpoint, so nothing may touch lpoint between the two. The writers print through the Notebook
 * hooks, one line per matrix row.
 */
#include "numerics/Matrix.h"

#include <cmath>
#include <initializer_list>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "numerics/VectorReal.h"

namespace {

bool initialized = false;

// Row and column interchanges of the last inversion; lpoint also holds the
// row permutation of the last LU decomposition.
int16_t lpoint[Size_Matrix];
int16_t mpoint[Size_Matrix];

// The longest text one Notebook number field may take.
constexpr int32_t kFieldMax = 80;

bool InRange(int32_t d) { return d >= 0 && d <= MaxIndex_Matrix; }

// The first count out of range writes one message and refuses the whole call.
bool DimsOk(std::initializer_list<int32_t> dims) {
  for (int32_t d : dims) {
    if (!InRange(d)) {
      WriteLine_Hooks(" Matrix- Index out of range!");
      return false;
    }
  }
  return true;
}

// ---- Number fields as the Notebook writes them -------------------------
// Each number is formatted into a text of at most 80 characters.

struct Field {
  char text[kFieldMax + 1] = {};
};

// Scientific notation in a field of digits + 7 characters (sign, one digit,
// point, the decimals, a two-digit exponent), widened with leading blanks
// to width; a narrower width gives width asterisks.
Field RealField(double v, int32_t width, int32_t digits) {
  Field f;
  // The width is clamped so that the asterisks stay inside the 81-character text, whose last
  // character keeps it terminated.
  if (width > kFieldMax) width = kFieldMax;
  // This is computed in 64 bits so that a huge digit count cannot overflow. With 4 digits the
  // field takes 11 characters, so a width of 10 gives ten asterisks.
  const int64_t field = int64_t{digits} + 7;
  if (width < field) {
    for (int32_t k = 0; k < width; ++k) f.text[k] = '*';
    return f;
  }
  const int32_t blanks = static_cast<int32_t>(width - field);
  for (int32_t k = 0; k < blanks; ++k) f.text[k] = ' ';
  Scientific_Decode(v, f.text, static_cast<int32_t>(field));
  return f;
}

Field FixedField(double v, int32_t width, int32_t digits) {
  Field f;
  Fixed_Decode(v, f.text, width, digits);
  return f;
}

Field IntField(int32_t v, int32_t width) {
  Field f;
  Integer_Decode(v, f.text, width);
  return f;
}

// ---- LU decomposition (Crout, implicit partial pivoting) --------------

bool Decompose(RealMatrix& a, int32_t n) {
  // Holds the reciprocal of each row's largest magnitude, so pivots are compared by their size
  // relative to their own row.
  float vv[Size_Matrix];
  for (int32_t i = 0; i < n; ++i) {
    float big = 0.0f;
    for (int32_t j = 0; j < n; ++j) {
      const float t = std::fabs(a[i][j]);
      if (t > big) big = t;
    }
    // A row of zeros is singular before any elimination.
    if (big == 0.0f) {
      WriteLine_Hooks("pause in LUDCMP - singular matrix");
      return false;
    }
    vv[i] = 1.0f / big;
  }
  float parity = 1.0f;
  // Crout order: for column j, first the upper-factor elements above the diagonal are computed,
  // then the remaining ones, with the pivot search among them.
  for (int32_t j = 0; j < n; ++j) {
    for (int32_t i = 0; i < j; ++i) {
      float sum = a[i][j];
      for (int32_t k = 0; k < i; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
    }
    float big = 0.0f;
    int32_t imax = j;
    for (int32_t i = j; i < n; ++i) {
      float sum = a[i][j];
      for (int32_t k = 0; k < j; ++k) sum -= a[i][k] * a[k][j];
      a[i][j] = sum;
      const float dum = vv[i] * std::fabs(sum);
      if (dum >= big) {  // of equal candidates the last one wins
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int32_t k = 0; k < n; ++k) {
        const float t = a[imax][k];
        a[imax][k] = a[j][k];
        a[j][k] = t;
      }
      parity = -parity;
      // Row j's scale moves to imax along with the row; the scale left at j is not read again.
      vv[imax] = vv[j];
    }
    lpoint[j] = static_cast<int16_t>(imax);
    // A zero pivot fails without a message of its own; SolveLinearSystem_Matrix writes one.
    if (a[j][j] == 0.0f) return false;
    // The multipliers below the diagonal become the lower factor; the last column has none.
    if (j != n - 1) {
      const float dum = 1.0f / a[j][j];
      for (int32_t i = j + 1; i < n; ++i) a[i][j] *= dum;
    }
  }
  (void)parity;
  return true;
}

void BackSubstitute(const RealMatrix& a, int32_t n, float* b) {
  int32_t first = -1;  // first non-zero element of the permuted right side
  // Forward substitution with the unit lower factor applies the recorded interchanges in order.
  // The sums start only at the first non-zero element, since earlier elements contribute nothing.
  for (int32_t i = 0; i < n; ++i) {
    const int32_t ip = lpoint[i];
    float sum = b[ip];
    b[ip] = b[i];
    if (first >= 0) {
      for (int32_t j = first; j < i; ++j) sum -= a[i][j] * b[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  // Back substitution with the upper factor leaves the solution in b.
  for (int32_t i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int32_t j = i + 1; j < n; ++j) sum -= a[i][j] * b[j];
    b[i] = sum / a[i][i];
  }
}

}  // namespace

void AddMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t cols) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) R[i][j] = A[i][j] + B[i][j];
}

void SubMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t cols) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) R[i][j] = A[i][j] - B[i][j];
}

void ScaleMat_Matrix(RealMatrix& A, int32_t rows, int32_t cols, double a,
                     double b) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j)
      A[i][j] = static_cast<float>(a * A[i][j] + b);
}

void MulMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t inner, int32_t cols) {
  if (!DimsOk({rows, inner, cols})) return;
  // Built aside so that R may be one of the factors.
  RealMatrix T;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      double sum = 0.0;
      for (int32_t k = 0; k < inner; ++k) {
        // Each product is rounded to float before it joins the double sum.
        const float product = A[i][k] * B[k][j];
        sum += product;
      }
      T[i][j] = static_cast<float>(sum);
    }
  }
  for (int32_t i = 0; i < rows; ++i)
    for (int32_t j = 0; j < cols; ++j) R[i][j] = T[i][j];
}

void MulSquareMat_Matrix(RealMatrix& R, const RealMatrix& A,
                         const RealMatrix& B, int32_t n) {
  if (!DimsOk({n})) return;
  MulMat_Matrix(R, A, B, n, n, n);
}

void TransposeMat_Matrix(RealMatrix& A, int32_t rows, int32_t cols) {
  if (!DimsOk({rows, cols})) return;
  if (cols == 1) return;
  // Elements are swapped across the diagonal of a square as large as the bigger count, so the
  // result occupies cols rows and rows columns of the same storage.
  const int32_t order = rows > cols ? rows : cols;
  for (int32_t i = 0; i < order; ++i) {
    for (int32_t j = i + 1; j < order; ++j) {
      const float t = A[i][j];
      A[i][j] = A[j][i];
      A[j][i] = t;
    }
  }
}

// Returns the determinant. On a zero pivot it returns 0 at once, leaving A partly reduced and the
// interchanges made so far not undone.
double InvertMat_Matrix(RealMatrix& A, int32_t n) {
  if (!DimsOk({n})) return 0.0;
  double d = 1.0;
  for (int32_t k = 0; k < n; ++k) {
    // Largest element of the remaining square, column by column; the first
    // of equal candidates wins.
    lpoint[k] = static_cast<int16_t>(k);
    mpoint[k] = static_cast<int16_t>(k);
    float pivot = A[k][k];
    for (int32_t j = k; j < n; ++j) {
      for (int32_t i = k; i < n; ++i) {
        if (std::fabs(pivot) < std::fabs(A[i][j])) {
          pivot = A[i][j];
          lpoint[k] = static_cast<int16_t>(i);
          mpoint[k] = static_cast<int16_t>(j);
        }
      }
    }
    // Interchanges negate what they move out of row or column k, so the
    // product of the pivots stays the determinant.
    const int32_t row = lpoint[k];
    if (row > k) {
      for (int32_t j = 0; j < n; ++j) {
        const float hold = -A[k][j];
        A[k][j] = A[row][j];
        A[row][j] = hold;
      }
    }
    const int32_t col = mpoint[k];
    if (col > k) {
      for (int32_t i = 0; i < n; ++i) {
        const float hold = -A[i][k];
        A[i][k] = A[i][col];
        A[i][col] = hold;
      }
    }
    // Tested after the interchanges, so a singular matrix still has this step's rows and columns
    // moved.
    if (pivot == 0.0f) return 0.0;
    // Elimination step: the pivot column is divided by minus the pivot, and every other element
    // gains its row's multiplier times the pivot row. Then the pivot row is divided by the pivot,
    // and the pivot itself becomes its reciprocal.
    for (int32_t i = 0; i < n; ++i)
      if (i != k) A[i][k] = A[i][k] / -pivot;
    for (int32_t i = 0; i < n; ++i) {
      if (i == k) continue;
      const float hold = A[i][k];
      for (int32_t j = 0; j < n; ++j)
        if (j != k) A[i][j] = hold * A[k][j] + A[i][j];
    }
    for (int32_t j = 0; j < n; ++j)
      if (j != k) A[k][j] = A[k][j] / pivot;
    d *= pivot;
    A[k][k] = 1.0f / pivot;
  }
  // Interchanges are undone in reverse order: a row interchange of A becomes a column interchange
  // of the inverse, and a column interchange becomes a row one. The loop starts at n - 2 because
  // step n - 1 can only pick its own row and column.
  for (int32_t k = n - 2; k >= 0; --k) {
    const int32_t row = lpoint[k];
    if (row > k) {
      for (int32_t j = 0; j < n; ++j) {
        const float hold = A[j][k];
        A[j][k] = -A[j][row];
        A[j][row] = hold;
      }
    }
    const int32_t col = mpoint[k];
    if (col > k) {
      for (int32_t i = 0; i < n; ++i) {
        const float hold = A[k][i];
        A[k][i] = -A[col][i];
        A[col][i] = hold;
      }
    }
  }
  return d;
}

bool SolveLinearSystem_Matrix(RealMatrix& A, const float* b, float* x,
                              int32_t n) {
  // The right side is copied into x first; A is overwritten by its LU factors.
  if (!DimsOk({n})) return false;
  if (n > 0 && (b == nullptr || x == nullptr)) return false;
  Copy_VectorReal(b, x, n);
  if (!Decompose(A, n)) {
    WriteLn_Hooks();
    WriteLine_Hooks(" Error detected in procedure SolveLinearSystem ");
    return false;
  }
  BackSubstitute(A, n, x);
  return true;
}

void WriteMat_Matrix(const RealMatrix& A, int32_t rows, int32_t cols,
                     int32_t width, int32_t digits, bool fixed) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) {
      // fixed selects Fixed_Decode with digits decimals; otherwise each element takes the
      // scientific field of RealField.
      const Field field =
          fixed ? FixedField(A[i][j], width, digits) : RealField(A[i][j], width, digits);
      WriteString_Hooks(field.text);
    }
    WriteLn_Hooks();
  }
}

void WriteBoolMat_Matrix(const BoolMatrix& A, int32_t rows, int32_t cols) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) WriteString_Hooks(A[i][j] ? " 1" : " 0");
    WriteLn_Hooks();
  }
}

void WriteIntMat_Matrix(const IntMatrix& A, int32_t rows, int32_t cols,
                        int32_t width) {
  if (!DimsOk({rows, cols})) return;
  for (int32_t i = 0; i < rows; ++i) {
    for (int32_t j = 0; j < cols; ++j) WriteString_Hooks(IntField(A[i][j], width).text);
    WriteLn_Hooks();
  }
}

void InitModule_Matrix() {
  // Repeated calls return at once.
  if (initialized) return;
  initialized = true;
  InitModule_Decode();  // the Notebook's number text
  InitModule_VectorReal();
}
