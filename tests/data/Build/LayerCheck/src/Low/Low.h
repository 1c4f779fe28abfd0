/*
 * Declares Low() without including anything, so users need no other header.
 */
#pragma once
int Low();
