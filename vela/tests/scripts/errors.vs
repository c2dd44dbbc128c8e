// An error three levels deep: script, native method, script.
define inner(x) { return x + nil; }
o = new Object;
define o.m(x) { return inner(x); }
define outer() { return o.Send(\m, \[1]); }
outer();
stdout.Display("the next line runs\n");
undefined_function(1);
stdout.Display("and the next\n");
x = new Object;
x.missing;
