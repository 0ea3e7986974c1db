// Gives the precompiled header shared by the tests above DormLib a target to live in.
