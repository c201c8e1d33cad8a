"""Stand-ins for the host solvers: whole implicit, explicit and impact jobs
driven through the library's solver entry routines, in the hosts' calling
order, with the input files a job needs written into a temporary folder."""
