#include <cstdio>

int main(int argc, char** argv) {
  std::fprintf(stderr, "usage: orvex-service serve|seed ...\n");
  return 2;
}
