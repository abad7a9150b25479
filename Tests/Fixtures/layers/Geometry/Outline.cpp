/*
 * Defines one global object, which needs the included complete type.
 */
#include "Core3/Model.h"

Model model;
