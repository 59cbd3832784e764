-- param @rack_id
-- param @emp_num
-- param @station varchar(20) = null
-- param @action
--
-- Acquisition of a rack by a technician at a station.
--   GET: granted when the rack is free or already held by this employee at
--        this station; otherwise refused with the holder named.
--   PUT: releases the rack when this employee holds it; a free rack stays
--        free; a rack held by someone else is left alone and refused.
-- The test and the change are one conditional update, so two stations
-- asking at the same moment cannot both be granted.
-- Answer, one row: ERROR (0 granted, 1 held by another, 2 not the holder,
-- 3 no such rack, 4 unknown action), CURR_USER and CURR_STATION (the holder
-- after the call), MESSAGE.
DROP TABLE IF EXISTS temp.acq_answer;
CREATE TEMP TABLE acq_answer (
    ERROR        INTEGER,
    CURR_USER    INTEGER,
    CURR_STATION TEXT,
    MESSAGE      TEXT
);

UPDATE labrack__racks
SET curr_user = @emp_num,
    curr_station = coalesce(trim(@station), ''),
    date_acquired = now_text(),
    current_rack_status =
        'IN USE BY ' ||
        coalesce((SELECT e.first_name || ' ' || e.last_name FROM pelmo__employees e
                  WHERE e.emp_num = @emp_num), 'EMPLOYEE ' || @emp_num) ||
        ' AT ' || coalesce(trim(@station), '')
WHERE rack_id = @rack_id
  AND upper(trim(@action)) = 'GET'
  AND (curr_user IS NULL
       OR (curr_user = @emp_num AND curr_station = coalesce(trim(@station), '')));

UPDATE labrack__racks
SET curr_user = NULL,
    curr_station = NULL,
    date_acquired = NULL,
    current_rack_status = 'AVAILABLE'
WHERE rack_id = @rack_id
  AND upper(trim(@action)) = 'PUT'
  AND curr_user = @emp_num;

INSERT INTO acq_answer (ERROR, CURR_USER, CURR_STATION, MESSAGE)
SELECT CASE
         WHEN r.rack_id IS NULL THEN 3
         WHEN upper(trim(@action)) = 'GET' THEN
           CASE WHEN r.curr_user = @emp_num
                 AND r.curr_station = coalesce(trim(@station), '') THEN 0 ELSE 1 END
         WHEN upper(trim(@action)) = 'PUT' THEN
           CASE WHEN r.curr_user IS NULL THEN 0 ELSE 2 END
         ELSE 4
       END,
       r.curr_user,
       r.curr_station,
       CASE
         WHEN r.rack_id IS NULL THEN
           'Rack ' || coalesce(@rack_id, 'null') || ' does not exist'
         WHEN upper(trim(@action)) NOT IN ('GET', 'PUT') OR @action IS NULL THEN
           'Unknown rack action ''' || coalesce(@action, 'null') || ''': use GET or PUT'
         WHEN upper(trim(@action)) = 'GET' AND r.curr_user = @emp_num
              AND r.curr_station = coalesce(trim(@station), '') THEN
           'Rack ' || r.rack_desc || ' acquired by ' || r.holder || ' at ' || r.curr_station
         WHEN upper(trim(@action)) = 'GET' THEN
           'Rack ' || r.rack_desc || ' is in use by ' || r.holder || ' at ' || r.curr_station
         WHEN r.curr_user IS NULL THEN
           'Rack ' || r.rack_desc || ' released'
         ELSE
           'Rack ' || r.rack_desc || ' is held by ' || r.holder || ' at ' || r.curr_station ||
           ': not released'
       END
FROM (SELECT 1) one
LEFT JOIN (SELECT r0.rack_id, r0.rack_desc, r0.curr_user, r0.curr_station,
                  coalesce((SELECT e.first_name || ' ' || e.last_name || ' (' || e.emp_num || ')'
                            FROM pelmo__employees e WHERE e.emp_num = r0.curr_user),
                           'employee ' || r0.curr_user) AS holder
           FROM labrack__racks r0
           WHERE r0.rack_id = @rack_id) r ON 1;

SELECT ERROR, CURR_USER, CURR_STATION, MESSAGE FROM acq_answer;
