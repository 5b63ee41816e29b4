// The field layout of the scale record image, written down independently
// of the program's converter, for byte-order tests.
#pragma once
#include <utility>
#include <vector>

inline // (offset, size) of every 16- and 32-bit field of the 2048-byte image.
std::vector<std::pair<int, int>> WideFields() {
  std::vector<std::pair<int, int>> f;
  auto run = [&](int o, int size, int n) {
    for (int i = 0; i < n; ++i) f.push_back({o + i * size, size});
  };
  for (int r = 0; r < 3; ++r) {
    run(r * 24, 2, 10);
    run(r * 24 + 20, 4, 1);
  }
  run(72, 4, 10);
  for (int o : {112, 122}) run(o + 2, 4, 2);
  run(132, 4, 16);
  run(196, 4, 11);
  run(240, 2, 1);
  run(242, 4, 2);
  for (int o : {250, 570, 778}) {
    run(o, 2, 34);
    run(o + 68, 4, 34);
    run(o + 204, 2, 2);
  }
  for (int o : {458, 986, 1098, 1210}) {
    run(o, 2, 18);
    run(o + 36, 4, 18);
    run(o + 108, 2, 2);
  }
  run(1322, 2, 4);
  run(1338, 4, 3);
  run(1350, 2, 4);
  run(1358, 4, 3);
  run(1370, 4, 1);
  run(1374, 4, 4);
  run(1392, 2, 1);
  run(1394, 4, 1);
  run(1414, 2, 2);
  run(1434, 2, 1);
  return f;
}

