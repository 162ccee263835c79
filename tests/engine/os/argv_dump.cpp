// Writes argv[1..] to the file named by VX_ARGV_OUT, each argument followed by a NUL byte.
#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
  const char* out = std::getenv("VX_ARGV_OUT");
  if (!out) return 3;
  FILE* f = std::fopen(out, "wb");
  if (!f) return 4;
  for (int i = 1; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, f);
  std::fclose(f);
  return 0;
}
