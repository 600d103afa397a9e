/*
 * Prints each message box as one flushed line on the caller's stream, which must outlive the
 * widget set.
 */
#include "forms/headless/HeadlessWidgetSet.h"

#include <ostream>

namespace aafpack {

THeadlessWidgetSet::THeadlessWidgetSet(std::ostream& err) : err_(err) {}

void THeadlessWidgetSet::MessageBox(const TForm*, const std::string& caption,
                                    const std::string& text) {
  err_ << caption << ": " << text << std::endl;
}

}  // namespace aafpack
