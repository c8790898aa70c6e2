#include "core/web/UpdateCheck.h"

#include "core/base/Text.h"
#include "core/web/VersionNumber.h"
#include "core/web/WebAddress.h"

namespace phoneloc {

UpdateOutcome UpdateOutcomeOf(std::string_view body) {
  if (TrimCtl(body).empty()) return UpdateOutcome::Unreachable;
  // The untrimmed body is read: "22" and a line break is not a version.
  return ReadVersionNumber(body) > kVersionNumber ? UpdateOutcome::NewVersion
                                                  : UpdateOutcome::NoNewVersion;
}

UpdateOutcome CheckUpdate(const WebSettings& web, const PageFetcher& fetch) {
  if (!web.HasSite()) return UpdateOutcome::Unreachable;
  return UpdateOutcomeOf(fetch(web.VersionPage()));
}

UpdateNotice UpdateNoticeFor(UpdateOutcome outcome, int mode) {
  UpdateNotice n;
  n.caption = kUpdateCaption;
  const bool asked = mode == kUpdateModeAsked;
  switch (outcome) {
    case UpdateOutcome::NewVersion:
      // Also in the quiet check: an old version announces itself each start.
      n.show = true;
      n.text = kNewVersionText;
      n.openUpgradePage = true;
      break;
    case UpdateOutcome::NoNewVersion:
      n.show = asked;
      n.text = kNoNewVersionText;
      break;
    case UpdateOutcome::Unreachable:
      n.show = asked;
      n.icon = BoxIcon::Warning;
      n.text = kUpdateUnreachableText;
      break;
  }
  return n;
}

UpdateOutcome CheckForUpdate(const WebSettings& web, int mode, Reporter& reporter,
                             const OpenAddress& open, const PageFetcher& fetch) {
  UpdateOutcome outcome = CheckUpdate(web, fetch);
  UpdateNotice notice = UpdateNoticeFor(outcome, mode);
  if (notice.show) reporter.ShowBox(notice.icon, notice.text, notice.caption);
  if (notice.openUpgradePage) {
    std::string page = web.UpgradePage();
    if (IsWebAddress(page) && open) open(page);
  }
  return outcome;
}

}  // namespace phoneloc
