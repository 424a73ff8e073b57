// The baseline of the start-up and memory benchmarks: a bare WebKitGTK window
// showing a static page. Prints "first-render" once the page has painted;
// with --hold it stays open until its standard input closes.

#include <unistd.h>

#include <cstdio>
#include <string>

#include "kovra_bench_static_page.h"
#include "native/platform/static_page_probe.h"

int main(int argc, char** argv) {
  const bool hold = argc > 1 && std::string(argv[1]) == "--hold";
  const auto page = kovra::bench::findEmbeddedFile("static_page.html");
  if (!page)
    return 1;
  const bool shown = kovra::native::platform::runStaticPageProbe(std::string(*page), [hold] {
    std::printf("first-render\n");
    std::fflush(stdout);
    char c;
    while (hold && read(STDIN_FILENO, &c, 1) > 0) {
    }
  });
  return shown ? 0 : 1;
}
