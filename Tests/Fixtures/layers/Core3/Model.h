/*
 * Defines an empty struct, complete enough to create objects from.
 */
#pragma once
struct Model {};
