#pragma once
// Module "location": the session's policies and sites with their alert counts, and the
// reports behind the counts of one policy or site. It announces itself; nothing calls it.

#include "cls_SvcRouter.h"
