/*
 * Composes the placeholder from the shared skeleton component; it keeps no state and needs no
 * translated text.
 */
#include "ui/app/loading_skeleton.h"

#include "ui/components/skeleton.h"

namespace kovra::ui {

Node loadingSkeleton() {
  using components::skeleton;
  using components::SkeletonShape;
  return h("div", {{"class", "loading-skeleton"}},
           {skeleton(SkeletonShape::TextLine), skeleton(SkeletonShape::Card, 3)});
}

}  // namespace kovra::ui
