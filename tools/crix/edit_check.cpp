/*
 * Passes a refused edit's error on, with a general fallback when none was recorded.
 */
#include "tools/crix/edit_check.h"

#include "tools/crix/crix_error.h"
#include "zentro/error_codes.h"

namespace Crix
{

void RequireEdit(bool ok, const std::string& context)
{
    if (!ok)
        RaiseFromErrorObject(context, Zentro::kErrGeneral, "the edit was refused");
}

} // namespace Crix
