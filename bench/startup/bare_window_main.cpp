// The baseline of the start-up benchmark: a bare WebKitGTK window showing a
// static page. Prints "first-render" once the page has painted.

#include <cstdio>
#include <string>

#include "kovra_bench_static_page.h"
#include "native/platform/static_page_probe.h"

int main() {
  const auto page = kovra::bench::findEmbeddedFile("static_page.html");
  if (!page || !kovra::native::platform::runStaticPageProbe(std::string(*page)))
    return 1;
  std::printf("first-render\n");
  return 0;
}
