/*
 * Keeps the report hook for callback misuse and gives the base inner_bind, which only reports.
 */
#include "Base/Template/function_callback.h"

#include <atomic>

#include "Texts/TemplateTexts.h"

namespace Marrowstone::Base::Template {

namespace {
// Atomic, so registration and reports may come from different threads.
std::atomic<CallbackReport> g_Report{nullptr};
}  // namespace

void RegisterCallbackReport(CallbackReport report) { g_Report.store(report); }

function_callback::~function_callback() = default;

void function_callback::inner_bind(void*) {
  if (const CallbackReport report = g_Report.load()) report("%s", Texts::CallbackBindWithoutObject);
}

}  // namespace Marrowstone::Base::Template
