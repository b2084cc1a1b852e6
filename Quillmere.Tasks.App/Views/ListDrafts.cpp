#include "Quillmere.Tasks.App/Views/ListDrafts.h"
